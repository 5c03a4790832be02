/*
 * Builds dialogs from small constant templates and checks the widgets, sizes, fonts and text
 * helpers they give, then runs some of them modally. Controls are looked up by template id, and
 * expected places are computed from the dialog's own units, so the figures hold for the font in
 * use. Modal tests hand a list of steps to RunModal, which plays them from a timer while DoModal
 * blocks. The test of fallback faces needs the IPA Japanese fonts installed.
 */
#include "platform/desktop/dialog_builder.h"
#include "platform/desktop/spin_button.h"
#include "platform/desktop/tab_control.h"
#include "platform/desktop/template_dialog.h"
#include "platform/testing/test_hooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace platform;
using K = ControlKind;

// Laid out like the map settings dialog: buttons, frames, combos, edits.
const DialogControl kSettingsControls[] = {
    {IDOK, K::DefPushButton, "OK", 29, 310, 50, 18},
    {IDCANCEL, K::PushButton, "キャンセル", 107, 311, 50, 17},
    {IDC_STATIC, K::GroupBox, "コンパス：", 7, 108, 189, 61},
    {IDC_STATIC, K::Static, "表示：", 25, 118, 23, 11},
    {1101, K::CheckBox, "", 57, 118, 17, 11},
    {1118, K::ComboBox, "", 57, 133, 39, 51, style::DropDownList | style::Sorted},
    {1059, K::ComboBox, "初期", 136, 133, 43, 42},
    {1114, K::Edit, "", 57, 152, 30, 12, style::Number},
    {1093, K::Edit, "", 10, 20, 100, 30, style::MultiLine | style::ReadOnly},
    {1115, K::Edit, "", 136, 152, 37, 12, style::Password | style::AlignRight},
    {1130, K::CheckBox, "三状態", 10, 60, 40, 10, style::ThreeState | style::Disabled},
    {1068, K::ListBox, "", 10, 200, 60, 40, style::Sorted | style::ExtendedSelect},
    {1000, K::Slider, "", 10, 250, 100, 15, style::AutoTicks},
    {1037, K::Progress, "", 10, 270, 100, 10},
    {1001, K::TreeView, "", 120, 200, 60, 50, style::HasButtons | style::LinesAtRoot},
    {1056, K::ListView, "", 120, 260, 60, 40, style::SingleSel},
    {1084, K::Tab, "", 200, 10, 100, 80},
    {1099, K::Custom, "", 14, 250, 38, 15, style::Sunken},
    {1200, K::Static, "隠し", 1, 1, 10, 8, style::Hidden},
};
// Shared by several tests. The combo box test repeats the y of 133 and the height of 51 units from
// the row of 1118, so the two places must change together.
const DialogTemplate kSettings{176, "マップ設定", 320, 331, "MS UI Gothic", 10, kSettingsControls};

// Typed getters double as the check of the kind, since they give null for a control of another
// kind. The tree and list views are therefore asked for through both getters, one of which must
// fail.
TEST(DialogTemplate, EachKindBecomesItsWidget)
{
    TemplateDialog dialog(kSettings);
    static const struct {
        const char* name;
        int id;
        std::function<bool(const TemplateDialog&)> check;
    } cases[] = {
        {"default_button", IDOK, [](const TemplateDialog& d) { return d.Button(IDOK) && d.Button(IDOK)->isDefault(); }},
        {"push_button", IDCANCEL, [](const TemplateDialog& d) { return d.Button(IDCANCEL) && !d.Button(IDCANCEL)->isDefault(); }},
        {"group_box", IDC_STATIC, [](const TemplateDialog& d) { return d.GroupBox(IDC_STATIC) != nullptr; }},
        {"check_box", 1101, [](const TemplateDialog& d) { return d.CheckBox(1101) && !d.CheckBox(1101)->isTristate(); }},
        {"three_state_disabled", 1130, [](const TemplateDialog& d) { return d.CheckBox(1130)->isTristate() && !d.CheckBox(1130)->isEnabled(); }},
        {"drop_list", 1118, [](const TemplateDialog& d) { return d.ComboBox(1118) && !d.ComboBox(1118)->isEditable(); }},
        {"drop_down_with_text", 1059, [](const TemplateDialog& d) { return d.ComboBox(1059)->isEditable() && d.ComboBox(1059)->currentText() == "初期"; }},
        {"number_edit", 1114, [](const TemplateDialog& d) { return d.Edit(1114) && d.Edit(1114)->validator(); }},
        {"multi_line_read_only", 1093, [](const TemplateDialog& d) { return d.MultiLineEdit(1093) && d.MultiLineEdit(1093)->isReadOnly(); }},
        {"password_right", 1115, [](const TemplateDialog& d) { return d.Edit(1115)->echoMode() == QLineEdit::Password && (d.Edit(1115)->alignment() & Qt::AlignRight); }},
        {"list_box", 1068, [](const TemplateDialog& d) { return d.ListBox(1068) && d.ListBox(1068)->selectionMode() == QAbstractItemView::ExtendedSelection; }},
        {"slider", 1000, [](const TemplateDialog& d) { return d.Slider(1000) && d.Slider(1000)->maximum() == 100 && d.Slider(1000)->tickPosition() != QSlider::NoTicks; }},
        {"progress", 1037, [](const TemplateDialog& d) { return d.Progress(1037) && !d.Progress(1037)->isTextVisible(); }},
        {"tree_view", 1001, [](const TemplateDialog& d) { return d.TreeView(1001) && d.TreeView(1001)->rootIsDecorated() && !d.ListView(1001); }},
        {"list_view", 1056, [](const TemplateDialog& d) { return d.ListView(1056) && !d.ListView(1056)->rootIsDecorated() && !d.TreeView(1056); }},
        {"tab", 1084, [](const TemplateDialog& d) { return d.Tab(1084) != nullptr; }},
        {"custom_place", 1099, [](const TemplateDialog& d) { return d.GetDlgItem(1099) != nullptr; }},
        {"hidden", 1200, [](const TemplateDialog& d) { return d.GetDlgItem(1200)->isHidden(); }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.check(dialog)) << c.name;

    EXPECT_EQ(dialog.windowTitle(), "マップ設定");
    EXPECT_EQ(dialog.TemplateId(), 176);
    // Typed access to another kind, and unknown ids, give nothing.
    EXPECT_EQ(dialog.Edit(1101), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
    EXPECT_EQ(dialog.GetDlgItemText(4242), "");
    EXPECT_EQ(dialog.GetDlgCtrlID(dialog.GetDlgItem(1114)), 1114);
    // Number edits take digits only.
    QTest::keyClicks(dialog.Edit(1114), "1a-2");
    EXPECT_EQ(dialog.GetDlgItemText(1114), "12");
}

// A read-only edit is painted on the window's colour, an editable one on
// the field colour, so a path field that takes no typing does not look as
// if it did.
TEST(DialogTemplate, ReadOnlyEditsAreDrawnOnTheWindowColour)
{
    static const DialogControl controls[] = {
        {1001, K::Edit, "", 10, 10, 100, 12, style::ReadOnly},
        {1002, K::Edit, "", 10, 30, 100, 12},
        {1003, K::Edit, "", 10, 50, 100, 30, style::MultiLine | style::ReadOnly},
        {1004, K::Edit, "", 10, 90, 100, 30, style::MultiLine},
    };
    const DialogTemplate tmpl{1, "t", 130, 130, "MS UI Gothic", 9, controls};
    TemplateDialog dialog(tmpl);
    dialog.show();
    static const struct {
        const char* name;
        int id;
        bool readOnly;
    } cases[] = {{"read_only_line", 1001, true},
                 {"editable_line", 1002, false},
                 {"read_only_multi_line", 1003, true},
                 {"editable_multi_line", 1004, false}};
    const QColor window = dialog.palette().color(QPalette::Window);
    const QColor field = dialog.palette().color(QPalette::Base);
    // With equal colours the comparisons below would hold for a wrong background too.
    ASSERT_NE(window, field);
    for (const auto& c : cases) {
        QWidget* edit = dialog.GetDlgItem(c.id);
        ASSERT_NE(edit, nullptr) << c.name;
        const QImage shot = edit->grab().toImage();
        // The edits have no text, so the middle pixel is plain background and not part of a letter
        // or the frame.
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_EQ(middle, c.readOnly ? window : field) << c.name;
    }
}

TEST(DialogTemplate, DialogUnitsScaleWithTheTemplateFont)
{
    static const DialogControl controls[] = {{7, K::Static, "x", 4, 8, 40, 16}};
    int previousWidth = 0;
    for (int points : {9, 10, 14}) {
        const DialogTemplate tmpl{1, "", 200, 100, "IPAPGothic", points, controls};
        TemplateDialog dialog(tmpl);
        const QFontMetrics metrics(dialog.font());
        const DialogUnits& units = dialog.Units();
        // 4 horizontal units are the average width of the Latin letters; 8 vertical units one line.
        double letters = 0;
        for (char c = 'A'; c <= 'Z'; ++c)
            letters += metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c - 'A' + 'a'));
        EXPECT_NEAR(units.baseX, letters / 52, 1.0) << points;
        EXPECT_EQ(units.baseY, metrics.height()) << points;
        EXPECT_GT(dialog.width(), previousWidth) << points;
        previousWidth = dialog.width();

        const QRect placed = dialog.GetDlgItem(7)->geometry();
        // A unit is a quarter of baseX across and an eighth of baseY down, so x 4 gives one baseX,
        // width 40 gives ten, y 8 gives one baseY and height 16 gives two.
        EXPECT_EQ(placed, QRect(units.baseX, units.baseY, 10 * units.baseX, 2 * units.baseY)) << points;
        EXPECT_EQ(dialog.size(), QSize(units.ToPixelsX(200), units.ToPixelsY(100))) << points;
        EXPECT_EQ(dialog.MapDialogRect(QRect(4, 8, 40, 16)), placed) << points;
    }
    // Rounding to nearest: 3 units of a 7-pixel character are 5.25 -> 5, 6 units 10.5 -> 11.
    const DialogUnits seven{7, 14};
    EXPECT_EQ(seven.ToPixelsX(3), 5);
    EXPECT_EQ(seven.ToPixelsX(6), 11);
    // -3 * 14 / 8 is -5.25; nearest gives -5, where rounding down would give -6.
    EXPECT_EQ(seven.ToPixelsY(-3), -5);
}

// The layout leaves different room beside the texts: the label ends at unit 84 with a neighbour at
// 86, the second radio ends at 86 inside a group ending at 107, and the check box ends at 64 with
// nothing on its right up to 200.
TEST(DialogTemplate, LabelsAndButtonsGrowIntoFreeRoomOrShrinkTheirFontToShowTheirWholeText)
{
    // Widths as laid out for another platform: each text runs past its control here.
    static const DialogControl controls[] = {
        {IDC_STATIC, K::GroupBox, "変換先画像の色数指定", 7, 4, 100, 24},
        {1, K::RadioButton, "元256色", 14, 14, 40, 10, style::Group},
        {2, K::RadioButton, "24Bitカラー", 56, 14, 30, 10},
        {3, K::Static, "河川水面、海水面、湖水面", 4, 40, 80, 10},
        {4, K::Custom, "", 86, 40, 20, 10},
        {5, K::CheckBox, "右端まで使える長いチェック", 4, 60, 60, 10},
    };
    const DialogTemplate tmpl{1, "", 200, 80, "IPAPGothic", 9, controls};
    TemplateDialog dialog(tmpl);
    const QFont templateFont = dialog.font();
    for (int id : {1, 2, 3, 5}) {
        QWidget* control = dialog.GetDlgItem(id);
        // sizeHint is the width the widget asks for with its present text and font, so a hint no
        // wider than the control means nothing is cut off.
        EXPECT_LE(control->sizeHint().width(), control->width()) << id << ": text clipped";
        EXPECT_LE(control->geometry().right(), dialog.width()) << id;
    }
    // The radio stays inside its group, the label left of its neighbour.
    EXPECT_LT(dialog.GetDlgItem(2)->geometry().right(), dialog.GetDlgItem(IDC_STATIC)->geometry().right());
    EXPECT_LT(dialog.GetDlgItem(3)->geometry().right(), dialog.GetDlgItem(4)->geometry().left());
    // The check box had room to grow and keeps its font.
    EXPECT_EQ(dialog.GetDlgItem(5)->font().pointSizeF(), templateFont.pointSizeF());

    // A shorter text set later gets the template's width and font back.
    dialog.SetDlgItemText(3, QStringLiteral("水面"));
    // Fitting must start again from the template's font and width; starting from the last fitted
    // state would leave the short text in a shrunken font.
    EXPECT_EQ(dialog.GetDlgItem(3)->font().pointSizeF(), templateFont.pointSizeF());
    EXPECT_EQ(dialog.GetDlgItem(3)->width(), dialog.Units().ToPixelsX(80));
    dialog.SetDlgItemText(3, QStringLiteral("道路、鉄道、建物、境界等"));
    // A longer text has to be fitted again, so the fit follows SetDlgItemText and is not done just
    // once at build time.
    EXPECT_LE(dialog.GetDlgItem(3)->sizeHint().width(), dialog.GetDlgItem(3)->width());
}

TEST(DialogTemplate, FacesOfTheOriginalPlatformFallBackToInstalledJapaneseFaces)
{
    static const struct {
        const char* name;
        const char* face;
        const char* family;
    } cases[] = {
        {"ui_gothic", "MS UI Gothic", "IPAPGothic"},
        {"p_gothic_fullwidth", "ＭＳ Ｐゴシック", "IPAPGothic"},
        {"mincho", "ＭＳ 明朝", "IPAPMincho"},
        {"installed_kept", "IPAGothic", "IPAGothic"},
    };
    for (const auto& c : cases) {
        // TemplateFont is called without a dialog, so the control list can stay empty.
        const DialogTemplate tmpl{1, "", 10, 10, c.face, 9, {}};
        const QFont font = TemplateFont(tmpl);
        // QFontInfo reports the face that was really matched, while QFont::family would just
        // repeat the requested name.
        EXPECT_EQ(QFontInfo(font).family(), c.family) << c.name << ": install fonts-ipafont-gothic and -mincho";
        EXPECT_EQ(font.pointSize(), 9) << c.name;
    }
}

TEST(DialogTemplate, ComboBoxIsAsHighAsItsFontNotItsOpenList)
{
    TemplateDialog dialog(kSettings);
    QComboBox* combo = dialog.ComboBox(1118);
    const int templateHeight = dialog.Units().ToPixelsY(51);
    // In the template a combo box's height covers its open list, so 51 units are more than the
    // closed box needs.
    EXPECT_LT(combo->height(), templateHeight);
    EXPECT_EQ(combo->y(), dialog.Units().ToPixelsY(133));
    // The open list gets the rows the rest of the template height holds.
    const int rows = (templateHeight - combo->height()) / combo->fontMetrics().height();
    // The division drops a partly shown row: 66 pixels left over with 15-pixel lines give 4 rows.
    // A template too low for even one line still gets one row.
    EXPECT_EQ(combo->maxVisibleItems(), std::max(1, rows));
    EXPECT_GT(combo->maxVisibleItems(), 1) << "51 units hold more than the closed box";
}

TEST(DialogTemplate, TextNumberAndCheckHelpers)
{
    TemplateDialog dialog(kSettings);
    static const struct {
        const char* name;
        int id;
        const char* set;
        const char* get;
    } texts[] = {
        {"button", IDCANCEL, "閉じる", "閉じる"},
        {"check_box", 1101, "表示", "表示"},
        {"group_box", IDC_STATIC, "枠", "枠"},
        {"edit", 1115, "秘密", "秘密"},
        {"multi_line_breaks", 1093, "一行目\r\n二行目", "一行目\n二行目"},
        {"drop_down", 1059, "自由", "自由"},
        {"drop_list_unknown_text_selects_nothing", 1118, "無い", ""},
    };
    // The getter can differ from what was set: CR LF comes back as LF, and a list without an edit
    // field cannot hold text that is not among its items, so it gives an empty string.
    for (const auto& c : texts) {
        dialog.SetDlgItemText(c.id, QString::fromUtf8(c.set));
        EXPECT_EQ(dialog.GetDlgItemText(c.id), QString::fromUtf8(c.get)) << c.name;
    }
    AddString(dialog.ComboBox(1118), "左上");
    dialog.SetDlgItemText(1118, "左上");
    EXPECT_EQ(dialog.GetDlgItemText(1118), "左上");

    static const struct {
        const char* name;
        const char* text;
        bool ok;
        int value;
    } numbers[] = {
        {"plain", "12", true, 12},
        {"negative", "-20", true, -20},
        {"spaces", " 7 ", true, 7},
        {"trailing_letters", "12abc", false, 0},
        {"empty", "", false, 0},
    };
    for (const auto& c : numbers) {
        dialog.SetDlgItemText(1115, c.text);
        // Starts as the opposite of the expected value, so a call that leaves ok untouched fails
        // the test. The value alone is not enough, as a text that is no number gives 0.
        bool ok = !c.ok;
        EXPECT_EQ(dialog.GetDlgItemInt(1115, &ok), c.value) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    dialog.SetDlgItemInt(1115, -5);
    EXPECT_EQ(dialog.GetDlgItemText(1115), "-5");

    dialog.CheckDlgButton(1130, BST_INDETERMINATE);
    EXPECT_EQ(dialog.IsDlgButtonChecked(1130), BST_INDETERMINATE);
    dialog.CheckDlgButton(1101, BST_INDETERMINATE); // two-state boxes just check
    EXPECT_EQ(dialog.IsDlgButtonChecked(1101), BST_CHECKED);
    dialog.CheckDlgButton(1101, BST_UNCHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(1101), BST_UNCHECKED);

    dialog.EnableDlgItem(1114, false);
    dialog.ShowDlgItem(1115, false);
    EXPECT_FALSE(dialog.GetDlgItem(1114)->isEnabled());
    // isHidden is used because the dialog was never shown, so isVisible would be false for every
    // control.
    EXPECT_TRUE(dialog.GetDlgItem(1115)->isHidden());
}

// style::Group starts a new run, so 1201 to 1203 form one group and 1301 to 1302 the next. Without
// that split, checking 1301 would clear 1202, since the buttons share one parent.
TEST(DialogTemplate, RadioButtonsFormOneGroupPerGroupRun)
{
    static const DialogControl controls[] = {
        {IDC_STATIC, K::Static, "種類(&K)", 0, 0, 30, 8},
        {1201, K::RadioButton, "点", 0, 10, 30, 10, style::Group},
        {1202, K::RadioButton, "線", 0, 20, 30, 10},
        {1203, K::RadioButton, "面", 0, 30, 30, 10},
        {1301, K::RadioButton, "度", 40, 10, 30, 10, style::Group},
        {1302, K::RadioButton, "ラジアン", 40, 20, 30, 10},
    };
    const DialogTemplate tmpl{1, "", 100, 50, nullptr, 0, controls};
    TemplateDialog dialog(tmpl);

    dialog.CheckRadioButton(1201, 1203, 1202);
    dialog.CheckRadioButton(1301, 1302, 1301);
    EXPECT_EQ(dialog.GetCheckedRadioButton(1201, 1203), 1202);
    EXPECT_EQ(dialog.GetCheckedRadioButton(1301, 1302), 1301);

    // A click changes only its own group.
    dialog.RadioButton(1203)->click();
    EXPECT_EQ(dialog.GetCheckedRadioButton(1201, 1203), 1203);
    EXPECT_EQ(dialog.GetCheckedRadioButton(1301, 1302), 1301);

    // A group can be cleared, as the platform allows.
    dialog.CheckDlgButton(1203, BST_UNCHECKED);
    // Qt ignores setChecked(false) on the checked button of an exclusive group, so CheckDlgButton
    // has to do more than pass the state on. 0 means that no button in the range is checked.
    EXPECT_EQ(dialog.GetCheckedRadioButton(1201, 1203), 0);

    // The label's key reaches the first control after it.
    EXPECT_EQ(dialog.Static(IDC_STATIC)->buddy(), dialog.GetDlgItem(1201));
}

TEST(DialogTemplate, SortedListsKeepThePlatformOrder)
{
    TemplateDialog dialog(kSettings);
    // Equal keys keep the order of adding: A came before a, so it is listed first. The second case
    // tells CP932 from Unicode order, where 上 comes before 下. In the third, folding 0x41 to 0x61
    // would move ア behind ソ with its 0x5C.
    static const struct {
        const char* name;
        std::vector<const char*> added;
        std::vector<const char*> listed;
    } cases[] = {
        {"letters_ignore_case", {"b", "A", "c", "a"}, {"A", "a", "b", "c"}},
        {"by_cp932_code", {"左上", "左下", "右上", "右下"}, {"右下", "右上", "左下", "左上"}},
        // ア is 0x83 0x41 and ソ 0x83 0x5C: a trail byte is no letter to fold.
        {"trail_byte_not_folded", {"ソ", "ア"}, {"ア", "ソ"}},
    };
    for (const auto& c : cases) {
        QComboBox* combo = dialog.ComboBox(1118);
        QListWidget* list = dialog.ListBox(1068);
        combo->clear();
        list->clear();
        // Qt makes the first item put into an empty combo box current, which AddString has to undo
        // for the index check below to hold.
        for (const char* text : c.added) {
            AddString(combo, QString::fromUtf8(text));
            AddString(list, QString::fromUtf8(text));
        }
        ASSERT_EQ(combo->count(), static_cast<int>(c.listed.size())) << c.name;
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_EQ(combo->itemText(i), QString::fromUtf8(c.listed[i])) << c.name << " combo " << i;
            EXPECT_EQ(list->item(i)->text(), QString::fromUtf8(c.listed[i])) << c.name << " list " << i;
        }
        // Adding selects nothing.
        EXPECT_EQ(combo->currentIndex(), -1) << c.name;
    }
    // Unsorted boxes append.
    QComboBox* plain = dialog.ComboBox(1059);
    // Index 0 also shows that the template text of this box is edit text and not a list item.
    EXPECT_EQ(AddString(plain, "b"), 0);
    EXPECT_EQ(AddString(plain, "a"), 1);
}

TEST(DialogTemplate, SpinAttachesToTheEditBeforeIt)
{
    // The spin's place in the template is 0, 0, so its position below can come only from the edit
    // it attaches to.
    static const DialogControl controls[] = {
        {1037, K::Edit, "", 10, 10, 40, 12},
        {1038, K::Spin, "", 0, 0, 10, 12, style::AutoBuddy | style::SetBuddyInt | style::ArrowKeys | style::AlignRight},
    };
    const DialogTemplate tmpl{1, "", 100, 40, nullptr, 0, controls};
    TemplateDialog dialog(tmpl);
    SpinButton* spin = dialog.Spin(1038);
    QLineEdit* edit = dialog.Edit(1037);
    ASSERT_TRUE(spin && edit);
    EXPECT_EQ(spin->GetBuddy(), edit);

    // The spin takes the right end of the edit's place.
    const QRect editPlace = dialog.MapDialogRect(QRect(10, 10, 40, 12));
    EXPECT_EQ(edit->geometry().left(), editPlace.left());
    EXPECT_EQ(spin->geometry().right(), editPlace.right());
    // QRect::right is the last pixel inside, so the next widget starts one further on.
    EXPECT_EQ(edit->geometry().right() + 1, spin->geometry().left());

    spin->SetRange(0, 255);
    // 300 is clamped to the range's 255, in the edit as well as in the position.
    spin->SetPos(300);
    EXPECT_EQ(edit->text(), "255");
    EXPECT_EQ(spin->GetPos(), 255);

    edit->setText("12");
    EXPECT_EQ(spin->GetPos(), 12);
    // The key goes to the edit; style::ArrowKeys lets the spin act on it. One up gives 13, then
    // two down give 11.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "13");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(spin->GetPos(), 11);

    edit->setText("abc"); // no number: the last position stays
    EXPECT_EQ(spin->GetPos(), 11);
    edit->setText("-40");
    // -40 is a number, so it is clamped to 0, unlike the letters before it, which left the
    // position alone.
    EXPECT_EQ(spin->GetPos(), 0);

    // A reversed range counts down on the up arrow.
    spin->SetRange(100, 0);
    spin->SetPos(50);
    // Up moves towards the second bound, which is 0 here, so 50 becomes 49.
    spin->Step(+1);
    EXPECT_EQ(spin->GetPos(), 49);
}

// A dialog of the suite's kind: checks its input on OK and stays open when it is wrong.
class NameDlg : public TemplateDialog {
public:
    // Static, because the base constructor reads the tables before NameDlg's own members exist.
    static constexpr DialogControl kControls[] = {
        {1085, K::Edit, "", 10, 10, 80, 12},
        {1086, K::Edit, "", 10, 30, 80, 24, style::MultiLine},
        {1002, K::PushButton, "クリア", 100, 10, 40, 14},
        {IDOK, K::DefPushButton, "OK", 10, 60, 40, 14},
        {IDCANCEL, K::PushButton, "ｷｬﾝｾﾙ", 60, 60, 40, 14},
    };
    static constexpr DialogTemplate kTemplate{175, "名前", 150, 80, "MS UI Gothic", 9, kControls};

    NameDlg() : TemplateDialog(kTemplate)
    {
        OnClicked(1002, [this] { SetDlgItemText(1085, ""); });
    }
    QString name;
    int initialised = 0;

protected:
    // Runs from DoModal and not from the constructor, so this override is reached and a test can
    // set name beforehand.
    bool OnInitDialog() override
    {
        ++initialised;
        SetDlgItemText(1085, name);
        return true;
    }
    void OnOK() override
    {
        if (GetDlgItemText(1085).isEmpty()) {
            AfxMessageBox("名前を入れてください。");
            return;
        }
        // Stored just on acceptance and before the base call ends the dialog, so a refused OK
        // leaves name as it was.
        name = GetDlgItemText(1085);
        TemplateDialog::OnOK();
    }
};

// Runs `steps` one after another once the dialog shows, then returns DoModal's
// result; a dialog still open long after the last step ends with kStuck.
constexpr int kStuck = -99;
int RunModal(TemplateDialog& dialog, std::vector<std::function<void()>> steps)
{
    auto* timer = new QTimer(&dialog);
    // The timer belongs to the dialog and keeps firing after RunModal returns, so the steps and
    // the tick count live on the heap with the lambda.
    auto pending = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto idleTicks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [&dialog, pending, timer, idleTicks] {
        // Covers the time before exec shows the dialog and the time after it has ended.
        if (!dialog.isVisible())
            return;
        if (pending->empty()) {
            // At 5 ms a tick, 400 idle ticks are about 2 seconds, which keeps a dialog that fails
            // to close from hanging the test.
            if (++*idleTicks > 400) {
                timer->stop();
                // done goes past OnOK and OnCancel, so a handler that refuses cannot hold the
                // dialog open.
                dialog.done(kStuck);
            }
            return;
        }
        // Copied and removed before it runs: a step that opens an inner event loop lets the timer
        // fire again, and the same step would start twice.
        auto step = pending->front();
        pending->erase(pending->begin());
        step();
    });
    timer->start(5);
    return dialog.DoModal();
}

TEST(TemplateDialog, OkAndCancelEndTheDialogThroughTheirHandlers)
{
    static const struct {
        const char* name;
        std::function<void(NameDlg&)> act;
        int result;
    } cases[] = {
        {"ok_button", [](NameDlg& d) { d.Button(IDOK)->click(); }, IDOK},
        {"cancel_button", [](NameDlg& d) { d.Button(IDCANCEL)->click(); }, IDCANCEL},
        {"escape", [](NameDlg& d) { QTest::keyClick(d.Edit(1085), Qt::Key_Escape); }, IDCANCEL},
        {"enter_in_edit", [](NameDlg& d) { QTest::keyClick(d.Edit(1085), Qt::Key_Return); }, IDOK},
        {"enter_in_multi_line_edit", [](NameDlg& d) { QTest::keyClick(d.MultiLineEdit(1086), Qt::Key_Return); }, IDOK},
        {"close_box", [](NameDlg& d) { d.close(); }, IDCANCEL},
        {"end_dialog_code", [](NameDlg& d) { d.EndDialog(42); }, 42},
    };
    for (const auto& c : cases) {
        NameDlg dialog;
        // Filled in because OnOK refuses an empty name; a fresh dialog per case also keeps the
        // initialised count from carrying over.
        dialog.name = "東京";
        EXPECT_EQ(RunModal(dialog, {[&] { c.act(dialog); }}), c.result) << c.name;
        EXPECT_EQ(dialog.initialised, 1) << c.name;
        // Enter in the multi-line edit must end the dialog without leaving a line break in the
        // text.
        EXPECT_TRUE(dialog.MultiLineEdit(1086)->toPlainText().isEmpty()) << c.name;
    }
}

TEST(TemplateDialog, EnterWithoutADefaultButtonStillMeansOk)
{
    static const DialogControl controls[] = {{1004, K::Edit, "0.5", 10, 10, 50, 14}};
    const DialogTemplate tmpl{141, "色設定", 100, 40, nullptr, 0, controls};
    TemplateDialog dialog(tmpl);
    // Keypad Enter carries KeypadModifier, which keyPressEvent has to let through; with no button
    // in the template the key ends at the last OnOK call there.
    EXPECT_EQ(RunModal(dialog, {[&] { QTest::keyClick(dialog.Edit(1004), Qt::Key_Enter, Qt::KeypadModifier); }}), IDOK);
}

TEST(TemplateDialog, AnOkHandlerThatRefusesKeepsTheDialogOpen)
{
    platform::testing::ScriptedMessageBoxes boxes;
    NameDlg dialog;
    // The first click finds the edit empty and gives the first message. 大阪 is typed but 1002
    // clears it, so Enter gives the second message, and 京都 is what the last click accepts.
    const int result = RunModal(dialog, {
        [&] { dialog.Button(IDOK)->click(); },
        [&] { EXPECT_TRUE(dialog.isVisible()); },
        [&] { dialog.Edit(1085)->insert("大阪"); },
        [&] { dialog.Button(1002)->click(); },
        [&] { QTest::keyClick(dialog.Edit(1085), Qt::Key_Return); },
        [&] { dialog.Edit(1085)->insert("京都"); },
        [&] { dialog.Button(IDOK)->click(); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.name, "京都");
    EXPECT_EQ(boxes.Texts(), (QStringList{"名前を入れてください。", "名前を入れてください。"}));
}

TEST(TemplateDialog, PagesSitInTheTabDisplayAreaAndLeaveKeysToTheirDialog)
{
    static const DialogControl hostControls[] = {
        {1000, K::Tab, "", 7, 7, 256, 120},
        {IDOK, K::DefPushButton, "変換", 7, 136, 50, 18},
        {IDCANCEL, K::PushButton, "閉じる", 67, 136, 50, 18},
    };
    static const DialogControl pageControls[] = {{1015, K::Edit, "", 5, 5, 100, 12}};
    const DialogTemplate hostTemplate{102, "変換", 270, 160, nullptr, 0, hostControls};
    const DialogTemplate pageTemplate{130, "", 247, 100, nullptr, 0, pageControls, true};

    TemplateDialog host(hostTemplate);
    TabControl* tab = host.Tab(1000);
    EXPECT_EQ(tab->InsertItem(0, "CSV"), 0);
    EXPECT_EQ(tab->InsertItem(1, "DBF"), 1);
    tab->SetCurSel(1);
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_EQ(tab->GetItemCount(), 2);

    int chosen = -1;
    QObject::connect(tab, &TabControl::selectionChanged, [&](int index) { chosen = index; });
    tab->Bar()->setCurrentIndex(0); // as a click does
    EXPECT_EQ(chosen, 0);

    const QRect area = tab->DisplayRect();
    // Both are in the host's coordinates, since the host is the parent of the tab control and will
    // be that of the page.
    EXPECT_TRUE(tab->geometry().contains(area));
    EXPECT_GE(area.top(), tab->geometry().top() + tab->Bar()->height());

    // Declared after host so that it is destroyed first; the other way round host would delete a
    // child that lives on the stack.
    TemplateDialog page(pageTemplate);
    page.Create(&host);
    page.setGeometry(area);
    // The tab control is a sibling that covers this area, so the page has to lie above it to be
    // seen.
    page.raise();
    EXPECT_FALSE(page.isWindow());
    EXPECT_EQ(page.parentWidget(), &host);

    // Escape is sent to the page's edit; the page ignores it, so it travels up to the host and
    // cancels that.
    const int result = RunModal(host, {
        [&] { EXPECT_TRUE(page.isVisible()); },
        [&] { QTest::keyClick(page.Edit(1015), Qt::Key_Escape); },
    });
    EXPECT_EQ(result, IDCANCEL);
    // Hiding the host does not mark its children as hidden, so isHidden stays false for a page
    // that did not close itself.
    EXPECT_FALSE(page.isHidden());
}

TEST(TemplateDialog, ACustomPlaceTakesTheDialogsOwnWidget)
{
    TemplateDialog dialog(kSettings);
    const QRect place = dialog.GetDlgItem(1099)->geometry();
    auto* colourButton = new QPushButton("色");
    ASSERT_TRUE(dialog.ReplaceDlgItem(1099, colourButton));
    EXPECT_EQ(dialog.GetDlgItem(1099), colourButton);
    // The button was made without a parent, so this also shows that the dialog now owns it.
    EXPECT_EQ(colourButton->parentWidget(), &dialog);
    EXPECT_EQ(colourButton->geometry(), place);
    // An unknown id is refused; this button gets a parent at once, so it is still deleted with the
    // dialog.
    EXPECT_FALSE(dialog.ReplaceDlgItem(4242, new QPushButton(&dialog)));
}

} // namespace

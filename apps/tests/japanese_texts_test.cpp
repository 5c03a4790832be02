// Every text a user of the suite reads is Japanese, whatever the locale:
// the dialog templates, menus, messages, file filters and captions in the
// sources, and what the main windows of Chartwise and the tools show under a
// Japanese and a C locale. Names of formats, systems, products and units
// (Shape, TIFF, EPSG, GPX, JGD2011, km ...) are not English words here.
#include "apps/attrsieve/attrsieve_dlg.h"
#include "apps/geofilter/geofilter_dlg.h"
#include "apps/gmlharvest/gmlharvest_dlg.h"
#include "apps/hueramp/hueramp_dlg.h"
#include "apps/intersector/intersector_dlg.h"
#include "apps/isoliner/isoliner_dlg.h"
#include "apps/levelbuilder/levelbuilder_dlg.h"
#include "apps/measurer/measurer_dlg.h"
#include "apps/mergeling/mergeling_dlg.h"
#include "apps/pointforge/pointforge_dlg.h"
#include "apps/reliefmaker/reliefmaker_dlg.h"
#include "apps/reprojector/reprojector_dlg.h"
#include "apps/routecast/routecast_dlg.h"
#include "apps/sheetwarp/gsi_image_dlg.h"
#include "apps/tablewright/tablewright_frame.h"
#include "apps/tintbox/tintbox_dlg.h"
#include "apps/wavepack/wavepack_dlg.h"
#include "tools/conversion/datumtools/datumhop_dlg.h"
#include "viewer/frame/main_frame.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// Names a Japanese interface writes in Latin letters: formats, systems,
// services, products and units, the programs' own names, and key names.
const std::set<QString>& AllowedNames()
{
    // The set is built once, on the first call, and shared by later calls. EnglishWords lowercases
    // a word before looking it up and passes in letters only, so an entry must be lowercase, and a
    // name with digits passes through its letters: "JGD2011" is looked up as "jgd".
    static const std::set<QString> names = [] {
        std::set<QString> set;
        // The adjacent literals join into one string, so each piece but the last must end in a
        // space; without it the last name of one row and the first of the next would merge into a
        // single entry.
        const char* const list =
            "shape shp tiff tif geotiff geotif epsg gpx gml xml dbf csv ecw sid mrsid jpeg jpg png bmp pdf kml kmz "
            "nmea dem utm wgs jgd jgd2000 jgd2011 proj proj4 gcs id ok url http https zip qix prj shx cpg txt ini par "
            "com gps srtm alos gsi osm bing google yahoo gaode baidu chartwise reprojector sheetwarp quakeshift datumhop "
            "measurer reliefmaker tintbox pointforge wavepack hueramp mergeling gmlharvest tablewright isoliner "
            "intersector levelbuilder routecast geofilter attrsieve mp4 ffmpeg utf cp932 shift jis sql select tokyo "
            "nad27 km cm mm ft yd ml gb mb kb rgb jp2 gif ico exif zq soft qt sqlite ctrl alt shift del esc tab enter "
            "xy dd ddmmss ss dddddd nxxxexxx xx gga rmc trk trkseg wpt jaxa cgiar csi dms cd hd web log mesh gis dpi "
            "ascii jpeg2000 lat lon no zqfont meshufile ecl bessel grs80 grs itrf mp time "
            // the sample folders' names the tools start on
            "all cntr "
            // the fields Measurer writes, named in its dialog
            "gsid gsarea gsleghth gspx gspy gsxmin gsymin gsxmax gsymax gslength gsangle gsele";
        for (const QString& name : QString::fromLatin1(list).split(' ', Qt::SkipEmptyParts))
            set.insert(name);
        return set;
    }();
    return names;
}

// The English words of a text a user reads: runs of two or more Latin
// letters that are not names, once format specifiers, escapes, file
// patterns and the key name after a menu item's tab are taken out.
QStringList EnglishWords(QString text)
{
    // A live menu text holds a real tab, while a text taken from the sources holds a backslash and
    // a "t", so both forms are cut. This has to come before the escapes are blanked below, or the
    // key name would lose its marker and stay in the text.
    text.remove(QRegularExpression(QStringLiteral("\\t.*$")));
    text.remove(QRegularExpression(QStringLiteral("\\\\t.*$")));
    // A space takes the specifier's place so that the letters on either side don't join into a new
    // word. Only one conversion letter is matched: "%lf" leaves a lone "f", which is below the
    // two-letter minimum.
    text.replace(QRegularExpression(QStringLiteral("%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z]")), QStringLiteral(" "));
    // Without this, the "n" of an undecoded "\n" would stick to the next word, and "\nOK" would be
    // read as "nOK", which is no allowed name.
    text.replace(QRegularExpression(QStringLiteral("\\\\[nrt]")), QStringLiteral(" "));
    text.replace(QRegularExpression(QStringLiteral("\\*\\.[\\w*]+")), QStringLiteral(" "));
    // The mnemonic mark is removed rather than replaced by a space, so "E&xit" is read as the
    // whole word "Exit" and not as "E" and "xit". In "開く(&O)" it leaves a single letter, which is
    // not counted.
    text.remove(QLatin1Char('&'));
    QStringList words;
    // Digits, punctuation and Japanese characters all end a run, so "Curl初期化エラー" yields "Curl".
    // Repeated words are kept, and each word is reported in its original case.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured(0);
        if (!AllowedNames().count(found.toLower()))
            words << found;
    }
    return words;
}

// --- The sources --------------------------------------------------------------------

// Lines that hand a text to the user: message boxes, captions, file filters,
// status texts and the setters of the controls; template and menu rows.
const QRegularExpression& ShownSite()
{
    // The pattern is tried on one source line at a time, so a literal on the line after the call
    // is picked up only if its own line matches something too. The word boundary before "filter"
    // and "title" keeps out names such as "m_title", because an underscore counts as a word
    // character.
    static const QRegularExpression site(QStringLiteral(
        "(?:MessageBox|setWindowTitle|SetWindowText|ChooseFile|\\bfilter\\s*=|\\btitle\\s*=|SetPaneText|ShowStatus|"
        "setToolTip|addItems?|setText|setHeaderLabels|SetDlgItemText|setPlaceholderText|setLabelText|"
        "DrawHaloText|QStringList\\s*\\{|headers\\[\\]|titles\\[\\]|AddString|SetStatusText)"));
    return site;
}

// One literal found by the scan. The place is the path below the source root plus a line number
// counted from 1, and the text is as spelled in the source, with its escapes not decoded.
struct SourceText {
    QString where;
    QString text;
};

// Scans line by line with three row patterns and then the call sites. A line may match several of
// them, so the same literal can appear twice in the result. The root must have no trailing slash,
// because its length plus one is cut from each path.
std::vector<SourceText> ShownSourceTexts(const QString& root)
{
    // A backslash takes the character after it along, so an escaped quote does not end the
    // literal.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // {id, ControlKind::Kind, "text", ...}: the text of a template row (not
    // of the kinds whose text is a class name or never shown).
    static const QRegularExpression templateRow(QStringLiteral(
        "\\{\\s*[A-Za-z_:0-9()+ ]+\\s*,\\s*(?:platform::)?ControlKind::(\\w+)\\s*,\\s*\"((?:[^\"\\\\]|\\\\.)*)\""
        "(?:\\s*,\\s*\"((?:[^\"\\\\]|\\\\.)*)\")?"));
    // {level, "text", id}: a menu row.
    static const QRegularExpression menuRow(
        QStringLiteral("\\{\\s*\\d+\\s*,\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*,\\s*[A-Za-z_0-9:]+\\s*\\}"));
    // DialogTemplate name{id, "title", ...}: a dialog's caption.
    static const QRegularExpression templateTitle(
        QStringLiteral("DialogTemplate\\s+\\w+\\s*\\{\\s*\\w+\\s*,\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    // A dictionary key before its Japanese fallback, and texts that are
    // paths, file names or keys rather than words.
    static const QRegularExpression dictionaryKey(QStringLiteral("Caption\\(\\s*\"[^\"]*\"|Lookup\\(\\s*\"[^\"]*\"\\s*,\\s*\"[^\"]*\""));
    // Matches a text that starts with a slash or dot, ends in an extension of two to four
    // characters, or is a single run of ASCII letters, digits and underscores. Template rows and
    // dialog captions are not put through this, so a lone "Cancel" is still checked there.
    static const QRegularExpression pathLike(QStringLiteral("^[/.]|\\.\\w{2,4}$|^[A-Za-z0-9_]+$"));
    std::vector<SourceText> texts;
    for (const char* folder : {"apps", "viewer", "tools", "platform"}) {
        QDirIterator files(root + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Test sources hold English on purpose, as the cases further down do. The whole path
            // is compared, root included, so a source root that itself lies below a folder with
            // one of these names would leave nothing to scan.
            if (path.contains("/tests/") || path.contains("/bench/") || path.contains("/fuzz/"))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                QString line = lines[i];
                // Only lines that begin with the comment marker are dropped; a comment after code
                // stays part of the line.
                if (line.trimmed().startsWith("//"))
                    continue;
                const QString where = path.mid(root.size() + 1) + ":" + QString::number(i + 1);
                for (auto it = templateRow.globalMatch(line); it.hasNext();) {
                    const QRegularExpressionMatch row = it.next();
                    // Group 1 is the kind, group 2 the first text and group 3 the optional second
                    // text, which is null when the row has just one.
                    const QString kind = row.captured(1);
                    if (kind == "Custom" || kind == "Progress" || kind == "Edit")
                        continue;
                    // Rows with an English and a Japanese text show the Japanese.
                    texts.push_back({where, row.captured(3).isNull() ? row.captured(2) : row.captured(3)});
                }
                for (auto it = templateTitle.globalMatch(line); it.hasNext();)
                    texts.push_back({where, it.next().captured(1)});
                for (auto it = menuRow.globalMatch(line); it.hasNext();) {
                    const QString text = it.next().captured(1);
                    if (!pathLike.match(text).hasMatch())
                        texts.push_back({where, text});
                }
                const QRegularExpressionMatch site = ShownSite().match(line);
                if (!site.hasMatch())
                    continue;
                // Literals before the call, such as one in a condition, are not shown to the user,
                // so the line is cut to start at the first site. Every literal from there to the
                // end of the line is then considered.
                line = line.mid(site.capturedStart());
                // The keys must go before the literals are collected. Caption("File menu", "ファイル")
                // keeps only its fallback, and Lookup loses its first two literals.
                line.remove(dictionaryKey);
                for (auto it = literal.globalMatch(line); it.hasNext();) {
                    const QString text = it.next().captured(1);
                    // The path pattern knows only ASCII word characters but also matches by
                    // extension, so "地図.txt" looks like a path; any character beyond ASCII keeps
                    // the text in the check.
                    if (!pathLike.match(text).hasMatch() || text.contains(QRegularExpression("[^\\x00-\\x7f]")))
                        texts.push_back({where, text});
                }
            }
        }
    }
    return texts;
}

TEST(JapaneseTexts, TheSourcesShowNoEnglishWords)
{
    const std::vector<SourceText> texts = ShownSourceTexts(QStringLiteral(CHARTWISE_SOURCE_DIR));
    // A scan that found nothing would otherwise pass. The count covers all the collected texts,
    // Japanese ones included, not just suspicious ones.
    ASSERT_GT(texts.size(), 1000u) << "the scan reads the sources";
    QStringList found;
    for (const SourceText& shown : texts) {
        const QStringList words = EnglishWords(shown.text);
        if (!words.isEmpty())
            found << shown.where + ": \"" + shown.text + "\" (" + words.join(", ") + ")";
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join("\n").toStdString();
}

TEST(JapaneseTexts, TheCheckFindsEnglishAndPassesNames)
{
    // Guards the filter itself: if EnglishWords dropped too much, the other two tests would pass
    // without checking anything. In the file filter, both patterns vanish and "Shape" is an
    // allowed name, which leaves "Files" as the one word.
    static const struct {
        const char* name;
        const char* text;
        int words;
    } cases[] = {
        {"plain English", "Cancel", 1},
        {"a file filter", "Shape Files (*.shp)|*.shp||", 1},
        {"a Japanese filter", "Shapeファイル (*.shp)|*.shp||", 0},
        {"systems and formats", "JGD2011 / EPSG:6668 をGeoTIFFに", 0},
        {"a menu key", "開く(&O)...\\tCtrl+O", 0},
        {"a format specifier", "%s から %d 件", 0},
        {"a word beside Japanese", "Curl初期化エラー", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnglishWords(QString::fromUtf8(c.text)).size(), c.words) << c.name;
}

// --- The windows ----------------------------------------------------------------------

// The texts of a window and every widget in it that a user reads.
QStringList ShownTexts(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    // findChildren returns descendants at every depth, hidden ones too, but not the window itself,
    // which is therefore added so that its own tooltip and actions are read.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        texts << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts << group->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        // A header has no model until its view is given one, hence the null check.
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
        // Menus are widgets as well, so their entries arrive here through their actions. Qt
        // derives an action's tooltip from its text when none is set, so many texts come twice;
        // the caller removes the duplicates.
        for (QAction* action : widget->actions())
            texts << action->text() << action->toolTip();
    }
    return texts;
}

struct Window {
    const char* name;
    // Called once per locale, so that each window is built anew under the default locale then in
    // force. The name serves only the failure message.
    std::function<std::unique_ptr<QWidget>()> make;
};

const std::vector<Window>& Windows()
{
    // The list stores functions, not widgets: no window exists until its entry is called, which
    // lets the test set up folders and locale first.
    static const std::vector<Window> windows = {
        {"Chartwise", [] { return std::make_unique<CMainFrame>(nullptr, QSize(1280, 1024)); }},
        {"Reprojector",
         [] {
             auto dialog = std::make_unique<reprojector::CSetup>();
             dialog->Create(nullptr);
             return dialog;
         }},
        {"Sheetwarp", [] { return std::make_unique<sheetwarp_app::CGSIImageDlg>(false); }},
        {"Quakeshift", [] { return std::make_unique<datumtools::CQuakeshiftDlg>(); }},
        {"Datumhop", [] { return std::make_unique<datumtools::CDatumhopDlg>(); }},
        {"Measurer", [] { return std::make_unique<measurer::CMeasurerDlg>(); }},
        {"Reliefmaker", [] { return std::make_unique<reliefmaker::CReliefmakerDlg>(); }},
        {"Tintbox", [] { return std::make_unique<tintbox::CTintboxDlg>(); }},
        {"Pointforge", [] { return std::make_unique<pointforge::CPointforgeDlg>(); }},
        {"Wavepack", [] { return std::make_unique<wavepack::CWavepackDlg>(); }},
        {"Hueramp", [] { return std::make_unique<hueramp::CHuerampDlg>(); }},
        {"Mergeling", [] { return std::make_unique<mergeling::CMergelingDlg>(); }},
        {"Gmlharvest", [] { return std::make_unique<gmlharvest::CGmlharvestDlg>(); }},
        {"Tablewright", [] { return std::make_unique<tablewright::CMainFrame>(QSize(1280, 1024)); }},
        {"Isoliner", [] { return std::make_unique<isoliner::CIsolinerDlg>(); }},
        {"Intersector", [] { return std::make_unique<intersector::CConvert>(); }},
        {"Levelbuilder", [] { return std::make_unique<levelbuilder::CLevelbuilderDlg>(); }},
        {"Routecast", [] { return std::make_unique<routecast::CRoutecastDlg>(); }},
        {"Geofilter", [] { return std::make_unique<geofilter::CGeofilterDlg>(); }},
        {"Attrsieve", [] { return std::make_unique<attrsieve::CAttrsieveDlg>(); }},
    };
    return windows;
}

TEST(JapaneseTexts, TheWindowsShowNoEnglishWordsUnderAJapaneseOrACLocale)
{
    // Both folder settings point at the same fresh directory, which is deleted when the test ends.
    // It is shared by the two locale passes, so a file written in the first is still there in the
    // second.
    QTemporaryDir profile;
    platform::SetProfileFolder(profile.path());
    platform::SetUserFoldersOverride(profile.path());
    platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
    for (const char* locale : {"ja_JP", "C"}) {
        // Must precede the making of the window, because a QLocale object that already exists
        // keeps its locale when the default changes.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Window& window : Windows()) {
            // Declared before the widget, so it is in place while the window is constructed and is
            // destroyed only after the window is gone.
            platform::testing::ScriptedMessageBoxes boxes;
            std::unique_ptr<QWidget> widget = window.make();
            widget->show();
            // Runs the pending events, so that texts set on showing or by queued calls are there
            // before they are read.
            QApplication::processEvents();
            QStringList found;
            for (const QString& text : ShownTexts(widget.get())) {
                const QStringList words = EnglishWords(text);
                if (!words.isEmpty())
                    found << "\"" + text + "\" (" + words.join(", ") + ")";
            }
            found.removeDuplicates();
            // A non-fatal check, so one failing window neither hides the others nor skips the
            // resets after the loops.
            EXPECT_TRUE(found.isEmpty()) << window.name << " under " << locale << ":\n"
                                         << found.join("\n").toStdString();
        }
    }
    // The default locale and the overrides are process-wide and would otherwise carry over into
    // tests that run later in the same program.
    QLocale::setDefault(QLocale::c());
    platform::SetProgramFolderOverride({});
    platform::SetUserFoldersOverride({});
}

} // namespace

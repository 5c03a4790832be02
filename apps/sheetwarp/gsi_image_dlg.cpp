/*
 * Lets the user choose map sheets from an index file and converts them to image files with the
 * chosen scale, colours, size and projection. ReadSheetIndex locates the index, detects its scale
 * and fills the sheet lists; Convert then writes the selected sheets to a filtered list and runs
 * the job in a progress dialog. Colour changes pass through RefreshPreview, which rebuilds the
 * colour table that both the preview and the job use. Settings are loaded when the dialog opens
 * and saved when it is cancelled. In batch mode OnInitDialog works through a list of index files,
 * logs each result and closes the dialog.
 */
#include "apps/sheetwarp/gsi_image_dlg.h"

#include "apps/sheetwarp/color_button.h"
#include "apps/sheetwarp/sheet_progress_dlg.h"
#include "apps/sheetwarp/sheetwarp_templates.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/tile_path_finder.h"
#include "platform/system/folders.h"
#include "tools/common/ui/browse_for_folder.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTimer>

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace sheetwarp_app {

// The sample sheet of the current scale in the current colours, stretched
// into the frame one pixel inside its border.
class PreviewWidget : public QWidget {
public:
    explicit PreviewWidget(QWidget* parent) : QWidget(parent) {}
    void SetImage(QImage image)
    {
        image_ = std::move(image);
        update();
    }
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        // The pen draws one pixel past the rectangle's width and height, so the frame is shrunk by
        // one to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (!image_.isNull())
            painter.drawImage(rect().adjusted(1, 1, -1, -1), image_);
    }

private:
    QImage image_;
};

namespace {

const QString kErrorCaption = QStringLiteral("エラーメセージ");
// One latitude/longitude entry, six UTM zones and nineteen plane zones. OnInitDialog fills the
// list in this order, and the two functions below rely on it.
constexpr int kProjectionCount = 26;

bool Exists(const std::string& path)
{
    // With an error code the call does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool MakeFolder(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // create_directories returns false for a folder that already exists, so the result is taken
    // from the folder itself.
    return fs::is_directory(fs::path(path), ec);
}

// Projection kind and zone of an entry of the projection list.
std::pair<int, int> ProjectionOfIndex(int index)
{
    // Entries 1 to 6 are UTM zones 51 to 56 and 7 to 25 are plane zones 1 to 19, so entry 3 is UTM
    // 53 and entry 9 is plane zone 3. Anything else, including -1 for no selection, falls back to
    // latitude/longitude.
    if (index >= 1 && index <= 6)
        return {sheetwarp::kProjectionUtm, 50 + index};
    if (index >= 7 && index < kProjectionCount)
        return {sheetwarp::kProjectionPlane, index - 6};
    return {sheetwarp::kProjectionLatLong, 0};
}

// The inverse of ProjectionOfIndex: UTM 54 gives entry 4 and plane zone 9 gives entry 15. A kind
// or zone outside the list gives entry 0.
int IndexOfProjection(int kind, int zone)
{
    if (kind == sheetwarp::kProjectionUtm && zone >= 51 && zone <= 56)
        return zone - 50;
    if (kind == sheetwarp::kProjectionPlane && zone >= 1 && zone <= 19)
        return zone + 6;
    return 0;
}

} // namespace

CGSIImageDlg::CGSIImageDlg(bool batchMode, QWidget* parent)
    : ToolDialog(MainDialogTemplate(), sheetwarp_app::ProgramIcon(), AboutInfo(), parent), batchMode_(batchMode)
{
    lists_ = std::make_unique<toolcommon::ToolFileLists>(ListBox(IDC_FILE_LIST), ListBox(IDC_SELECTED_LIST));
    for (int i = 0; i < 9; ++i) {
        swatches_[i] = new CColorButton(this);
        // The swatch takes the place of the template's control under the same id. The ids are
        // consecutive, so i is also the layer number.
        ReplaceDlgItem(IDC_SWATCH_FIRST + i, swatches_[i]);
        connect(swatches_[i], &QPushButton::clicked, this, [this, i] { OnSwatchClicked(i); });
    }
    preview_ = new PreviewWidget(this);
    ReplaceDlgItem(IDC_PREVIEW, preview_);

    OnClicked(IDC_ADD_ALL, [this] { lists_->OnAddAll(); });
    OnClicked(IDC_ADD_SELECTED, [this] { lists_->OnAddSelected(); });
    OnClicked(IDC_REMOVE_SELECTED, [this] { lists_->OnRemoveSelected(); });
    OnClicked(IDC_REMOVE_ALL, [this] { lists_->OnRemoveAll(); });
    OnClicked(IDC_SCALE_25, [this] { SetScale(25); });
    OnClicked(IDC_SCALE_50, [this] { SetScale(50); });
    OnClicked(IDC_SCALE_200, [this] { SetScale(200); });
    // The mode radios have consecutive ids in the order of the mode values, so the offset serves
    // as the mode.
    for (int mode = 0; mode < 3; ++mode)
        OnClicked(IDC_MODE_ORIGINAL + mode, [this, mode] { SetColourMode(mode); });
    OnClicked(IDC_BITS_8, [this] {
        bitDepth_ = 8;
        CheckRadioButton(IDC_BITS_8, IDC_BITS_24, IDC_BITS_8);
    });
    OnClicked(IDC_BITS_24, [this] {
        bitDepth_ = 24;
        CheckRadioButton(IDC_BITS_8, IDC_BITS_24, IDC_BITS_24);
    });
    // The number stored here indexes the extension table in Convert, so the radio ids and that
    // table must keep the same order.
    for (int type = 0; type < 4; ++type)
        OnClicked(IDC_TYPE_PNG + type, [this, type] {
            fileType_ = type;
            CheckRadioButton(IDC_TYPE_PNG, IDC_TYPE_BMP, IDC_TYPE_PNG + type);
        });
    for (int geo = 0; geo < 2; ++geo)
        OnClicked(IDC_GEO_JGD + geo, [this, geo] {
            geodetic_ = geo;
            CheckRadioButton(IDC_GEO_JGD, IDC_GEO_TOKYO, IDC_GEO_JGD + geo);
        });
    OnClicked(IDC_BROWSE_SOURCE, [this] {
        toolcommon::CBrowseForFolder picker;
        picker.owner = this;
        picker.title = AppText(IDS_MAP_FOLDER).toStdString();
        picker.initialFolder = lastBrowseFolder_;
        std::string chosen;
        if (!picker.SelectFolder(chosen))
            return;
        lastBrowseFolder_ = chosen;
        // The remembered folder keeps the form the picker returned, while the index path uses
        // forward slashes because file names are joined to it with "/".
        ReadSheetIndex(QDir::fromNativeSeparators(QString::fromStdString(chosen)).toStdString());
    });
    OnClicked(IDC_BROWSE_OUTPUT, [this] {
        toolcommon::CBrowseForFolder picker;
        picker.owner = this;
        picker.title = "保存先フォルターの選択";
        std::string chosen;
        if (picker.SelectFolder(chosen))
            SetDlgItemText(IDC_OUTPUT_PATH, QString::fromStdString(chosen));
    });
    // activated is sent for a choice by the user and not for setCurrentIndex. Code that selects an
    // entry must therefore set the rate, the projection and the sizes itself, as SetDefaults and
    // LoadSettings do.
    auto changed = QOverload<int>::of(&QComboBox::activated);
    connect(ComboBox(IDC_RATE), changed, this, [this](int) { OnRateOrProjectionChanged(); });
    connect(ComboBox(IDC_PROJECTION), changed, this, [this](int) { OnRateOrProjectionChanged(); });

    // Held as a function object, so OnSwatchClicked does not depend on QColorDialog itself. The
    // custom colours belong to QColorDialog as a whole and have to be set before it opens. A
    // cancelled dialog returns an invalid colour, which becomes an empty result.
    picker_ = [this](unsigned initial, const std::array<unsigned, 16>& custom) -> std::optional<unsigned> {
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, ColourFromValue(custom[static_cast<std::size_t>(i)]));
        const QColor chosen = QColorDialog::getColor(ColourFromValue(initial), this);
        if (!chosen.isValid())
            return std::nullopt;
        return ValueFromColour(chosen);
    };
}

CGSIImageDlg::~CGSIImageDlg() = default;

const QImage& CGSIImageDlg::PreviewImage() const
{
    return preview_->Image();
}

bool CGSIImageDlg::OnInitDialog()
{
    ToolDialog::OnInitDialog();
    workFolder_ = platform::UserDataFolder().toStdString();
    // The filtered sheet lists and the error log are written under this folder, so the dialog does
    // not start without it.
    if (workFolder_.empty() || !MakeFolder(workFolder_)) {
        platform::MessageBox(QStringLiteral("ドキュウメント作業パスを作成できません。"), kErrorCaption, MB_OK, this);
        return false;
    }
    // The combo boxes are filled before any settings are applied, because LoadSettings and
    // SetDefaults select entries by index. The rates 50 to 100 become entries 0 to 5.
    for (int rate = 50; rate <= 100; rate += 10)
        ComboBox(IDC_RATE)->addItem(QString::number(rate));
    QComboBox* projection = ComboBox(IDC_PROJECTION);
    projection->addItem(AppText(IDS_LATILONG));
    for (int zone = 51; zone <= 56; ++zone)
        projection->addItem(QStringLiteral("UTM%1").arg(zone));
    for (int zone = 1; zone <= 19; ++zone)
        projection->addItem(AppText(IDS_RECPLANE) + QString::number(zone));

    // A batch run needs settings that load. Without them no batch line is processed and the normal
    // start follows.
    if (batchMode_ && LoadSettings()) {
        RunBatch();
        return true;
    }
    // ReadSheetIndex depends on the sourceFolder_ that LoadSettings sets, so the order matters.
    // LoadSettings can fail after taking over stored values; SetDefaults then overwrites the
    // scale, rate, colours and other choices.
    if (!(LoadSettings() && ReadSheetIndex(sourceFolder_))) {
        SetDefaults();
        SearchDrives();
    }
    return true;
}

// Sets each value together with its control, since changing a control from code does not run the
// click handlers that would store it.
void CGSIImageDlg::SetDefaults()
{
    scale_ = 25;
    CheckRadioButton(IDC_SCALE_25, IDC_SCALE_200, IDC_SCALE_25);
    rate_ = 100;
    ComboBox(IDC_RATE)->setCurrentIndex(5);
    margins_ = {75, 75, 75, 75};
    for (int i = 0; i < 4; ++i)
        SetDlgItemInt(IDC_MARGIN_LEFT + i, 75);
    colourMode_ = sheetwarp::kModeUserDefine;
    CheckRadioButton(IDC_MODE_ORIGINAL, IDC_MODE_BLACKWHITE, IDC_MODE_USER);
    bitDepth_ = 24;
    CheckRadioButton(IDC_BITS_8, IDC_BITS_24, IDC_BITS_24);
    // Type 2 is "tif" in Convert's extension table.
    fileType_ = 2;
    CheckRadioButton(IDC_TYPE_PNG, IDC_TYPE_BMP, IDC_TYPE_PNG + 2);
    geodetic_ = 0;
    CheckRadioButton(IDC_GEO_JGD, IDC_GEO_TOKYO, IDC_GEO_JGD);
    projectionKind_ = 0;
    zone_ = 0;
    ComboBox(IDC_PROJECTION)->setCurrentIndex(0);
    jobMode_ = 0;
    sheetListFile_.clear();
    ShowSizes();
    RefreshPreview();
}

void CGSIImageDlg::SearchDrives()
{
    // Each mounted volume's "DATA" folder, in the order the system lists them.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not ready, such as a drive without a disc, are passed over.
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = QDir::fromNativeSeparators(volume.rootPath());
        // A root that already ends in a slash, such as "/", must not give "//DATA". The first
        // folder whose index can be read ends the search.
        const QString data = root.endsWith('/') ? root + "DATA" : root + "/DATA";
        if (QFileInfo(data).isDir() && ReadSheetIndex(data.toStdString()))
            return;
    }
}

void CGSIImageDlg::ShowSizes()
{
    const bool latLong = projectionKind_ == sheetwarp::kProjectionLatLong;
    // The full size is 4400 x 3700 for latitude/longitude and 4000 x 4000 otherwise. At a rate of
    // 50 this gives 2200 x 1850 or 2000 x 2000. Multiplying before dividing keeps the integer
    // result exact for the listed rates.
    outputWidth_ = (latLong ? 4400 : 4000) * rate_ / 100;
    outputHeight_ = (latLong ? 3700 : 4000) * rate_ / 100;
    SetDlgItemInt(IDC_WIDTH, outputWidth_);
    SetDlgItemInt(IDC_HEIGHT, outputHeight_);
}

void CGSIImageDlg::OnRateOrProjectionChanged()
{
    const auto [kind, zone] = ProjectionOfIndex(ComboBox(IDC_PROJECTION)->currentIndex());
    projectionKind_ = kind;
    zone_ = zone;
    rate_ = ComboBox(IDC_RATE)->currentText().toInt();
    ShowSizes();
}

int CGSIImageDlg::DetectIndexScale(const std::string& indexPath)
{
    const sheetwarp::IndexScale found = sheetwarp::DetectIndexScale(indexPath);
    // Zero means that no scale was recognised; the scale, the job mode and the radios then stay as
    // they were.
    if (found.scale == 0)
        return 0;
    scale_ = found.scale;
    jobMode_ = found.jobMode;
    // A negative value means the index does not settle the geodetic system, so the user's choice
    // and both radios are left alone.
    if (found.geodetic >= 0) {
        geodetic_ = found.geodetic;
        CheckRadioButton(IDC_GEO_JGD, IDC_GEO_TOKYO, IDC_GEO_JGD + found.geodetic);
        EnableDlgItem(IDC_GEO_JGD, found.jgdEnabled);
        EnableDlgItem(IDC_GEO_TOKYO, found.tokyoEnabled);
    }
    const int radio = scale_ == 50 ? IDC_SCALE_50 : scale_ == 200 ? IDC_SCALE_200 : IDC_SCALE_25;
    CheckRadioButton(IDC_SCALE_25, IDC_SCALE_200, radio);
    // Only the detected scale's radio can be chosen.
    for (int id : {IDC_SCALE_25, IDC_SCALE_50, IDC_SCALE_200})
        EnableDlgItem(id, id == radio);
    return scale_;
}

bool CGSIImageDlg::ReadSheetIndex(const std::string& folder)
{
    const std::string found = sheetwarp::FindIndexFile(folder);
    if (found.empty()) {
        // The expected name is kept even when no index is found, while the source folder and the
        // sheet lists stay unchanged.
        indexFile_ = folder + "/KANRI.CSV";
        return false;
    }
    indexFile_ = found;
    // The filtered list takes the index file's name but lies in the work folder, which keeps it
    // apart from the source data.
    sheetListFile_ = workFolder_ + "/" + sheetwarp::FileNameOf(found);
    // Reading the entries needs the scale and the job mode, so detection comes first.
    DetectIndexScale(indexFile_);
    sourceFolder_ = folder;
    std::vector<sheetwarp::SheetEntry> entries;
    if (!sheetwarp::ReadSheetEntries(indexFile_, scale_, jobMode_, sourceFolder_, entries))
        return false;
    // The old sheets are cleared only after the new ones have been read. Each sheet starts with 0,
    // which WriteFilteredLists treats as not selected, and shows its number and name as the label.
    toolcommon::GsiCodeArray& codes = lists_->Codes();
    codes.clear();
    for (const sheetwarp::SheetEntry& e : entries)
        codes.push_back({0, e.number, e.number + " " + e.name});
    lists_->Refill();
    RefreshPreview();
    return true;
}

void CGSIImageDlg::SetScale(int scale)
{
    scale_ = scale;
    CheckRadioButton(IDC_SCALE_25, IDC_SCALE_200, scale == 50 ? IDC_SCALE_50 : scale == 200 ? IDC_SCALE_200 : IDC_SCALE_25);
    // The colours and layer names depend on the scale alone, so they are refreshed even if the
    // sheet entries cannot be read.
    RefreshPreview();
    std::vector<sheetwarp::SheetEntry> entries;
    if (!sheetwarp::ReadSheetEntries(indexFile_, scale_, jobMode_, sourceFolder_, entries))
        return;
    // Rebuilding the codes also drops the current selection, since each sheet starts again at 0.
    toolcommon::GsiCodeArray& codes = lists_->Codes();
    codes.clear();
    for (const sheetwarp::SheetEntry& e : entries)
        codes.push_back({0, e.number, e.number + " " + e.name});
    lists_->Refill();
}

void CGSIImageDlg::SetColourMode(int mode)
{
    colourMode_ = mode;
    CheckRadioButton(IDC_MODE_ORIGINAL, IDC_MODE_BLACKWHITE, IDC_MODE_ORIGINAL + mode);
    RefreshPreview();
}

void CGSIImageDlg::ApplyColourMode()
{
    colourTable_ = sheetwarp::BuildColourTable(tables_, colourMode_, scale_);
    // Starts all black; a mode without a colour row leaves the swatches that way.
    sheetwarp::LayerColours colours{};
    if (colourMode_ >= 0 && colourMode_ <= 2)
        colours = tables_.Row(colourMode_, scale_);
    for (int i = 0; i < 9; ++i) {
        // The caption colour is the same light grey in each red, green and blue part, so byte
        // order does not matter here.
        swatches_[i]->SetColours(0xdcdcdc, colours[static_cast<std::size_t>(i)]);
        SetDlgItemText(IDC_LAYER_FIRST + i, sheetwarp::LayerName(scale_, i));
    }
}

bool CGSIImageDlg::RefreshPreview()
{
    // Rejects a scale or mode that has no colours before anything changes, so the colour table and
    // the preview stay as they were.
    if ((scale_ != 25 && scale_ != 50 && scale_ != 200) || colourMode_ < 0 || colourMode_ > 2)
        return false;
    ApplyColourMode();
    QImage sample = SampleSheet(scale_);
    // Only the palette of the sample is replaced; its pixels are indexes and stay untouched. The
    // same colourTable_ later goes to the job, so the preview shows the colours that Convert will
    // use.
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = colourTable_[static_cast<std::size_t>(i)];
        sample.setColor(i, qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    preview_->SetImage(std::move(sample));
    return true;
}

void CGSIImageDlg::OnSwatchClicked(int layer)
{
    if (colourMode_ < 0 || colourMode_ > 2 || layer < 0 || layer > 8)
        return;
    // A reference into tables_, so the assignment below changes the table that SaveSettings
    // writes.
    sheetwarp::LayerColours& row = tables_.Row(colourMode_, scale_);
    // The nine layer colours fill the first custom slots of the picker, and the other seven stay
    // black.
    std::array<unsigned, 16> custom{};
    for (int i = 0; i < 9; ++i)
        custom[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(i)];
    const std::optional<unsigned> chosen = picker_(row[static_cast<std::size_t>(layer)], custom);
    if (!chosen)
        return;
    // Keeps the three colour bytes and clears the top one.
    row[static_cast<std::size_t>(layer)] = *chosen & 0xffffffu;
    RefreshPreview();
}

// The source folder, the filtered list's path and the job mode are absent because LoadSettings
// works them out again from the index file. The output size is absent too, as it is recomputed
// from the rate and projection.
sheetwarp::SheetwarpSettings CGSIImageDlg::CurrentSettings() const
{
    sheetwarp::SheetwarpSettings s;
    s.indexFile = indexFile_;
    s.scale = scale_;
    s.rate = rate_;
    s.margins = margins_;
    s.colourMode = colourMode_;
    s.bitDepth = bitDepth_;
    s.fileType = fileType_;
    s.geodetic = geodetic_;
    s.projectionKind = projectionKind_;
    s.zone = zone_;
    return s;
}

bool CGSIImageDlg::LoadSettings()
{
    sheetwarp::SheetwarpSettings s;
    // Fills the colour tables along with the settings, so a colour edited in an earlier session
    // comes back.
    if (!sheetwarp::ReadSettingsFile(DataPath("Sheetwarp.ini"), s, tables_))
        return false;
    indexFile_ = s.indexFile;
    scale_ = s.scale;
    rate_ = s.rate;
    margins_ = s.margins;
    colourMode_ = s.colourMode;
    bitDepth_ = s.bitDepth;
    fileType_ = s.fileType;
    geodetic_ = s.geodetic;
    projectionKind_ = s.projectionKind;
    zone_ = s.zone;
    CheckRadioButton(IDC_SCALE_25, IDC_SCALE_200, scale_ == 50 ? IDC_SCALE_50 : scale_ == 200 ? IDC_SCALE_200 : IDC_SCALE_25);
    // The index may be on a volume that is no longer mounted. Returning false makes OnInitDialog
    // fall back to the defaults and search the drives.
    if (!Exists(indexFile_))
        return false;
    sourceFolder_ = sheetwarp::FolderOf(indexFile_);
    sheetListFile_ = workFolder_ + "/" + sheetwarp::FileNameOf(indexFile_);
    // What the index itself says about scale and geodetic system replaces the stored values, so
    // this runs before the controls below are set.
    DetectIndexScale(indexFile_);
    // The inverse of the list filling: 80 gives entry 3. A rate such as 40 or 120 gives an index
    // outside 0 to 5 and leaves the box without a selection.
    const int rateIndex = rate_ / 10 - 5;
    ComboBox(IDC_RATE)->setCurrentIndex(rateIndex >= 0 && rateIndex <= 5 ? rateIndex : -1);
    ShowSizes();
    for (int i = 0; i < 4; ++i)
        SetDlgItemInt(IDC_MARGIN_LEFT + i, margins_[static_cast<std::size_t>(i)]);
    // Each radio is set by itself, so a stored mode outside the range leaves them all off.
    for (int id = IDC_MODE_ORIGINAL; id <= IDC_MODE_BLACKWHITE; ++id)
        CheckDlgButton(id, id == IDC_MODE_ORIGINAL + colourMode_ ? 1 : 0);
    if (colourMode_ >= 0 && colourMode_ <= 2)
        RefreshPreview();
    CheckRadioButton(IDC_BITS_8, IDC_BITS_24, bitDepth_ == 8 ? IDC_BITS_8 : IDC_BITS_24);
    for (int id = IDC_TYPE_PNG; id <= IDC_TYPE_BMP; ++id)
        CheckDlgButton(id, id == IDC_TYPE_PNG + fileType_ ? 1 : 0);
    for (int id = IDC_GEO_JGD; id <= IDC_GEO_TOKYO; ++id)
        CheckDlgButton(id, id == IDC_GEO_JGD + geodetic_ ? 1 : 0);
    ComboBox(IDC_PROJECTION)->setCurrentIndex(IndexOfProjection(projectionKind_, zone_));
    return true;
}

bool CGSIImageDlg::SaveSettings()
{
    // The work folder is empty until OnInitDialog has set it, and then there is nowhere to save.
    if (workFolder_.empty())
        return false;
    return sheetwarp::WriteSettingsFile(DataPath("Sheetwarp.ini"), CurrentSettings(), tables_);
}

void CGSIImageDlg::ShowError(const QString& text)
{
    // An unattended run has nobody to click the box away.
    if (batchMode_)
        sheetwarp::AppendLogLine(workFolder_, text);
    else
        platform::MessageBox(text, kErrorCaption, MB_OK, this);
}

void CGSIImageDlg::WriteFilteredLists()
{
    // The sheet numbers of the selected codes; the set makes the order of selection irrelevant.
    std::set<std::string> numbers;
    for (const toolcommon::GsiCode& code : lists_->Codes())
        if (code.selected > 0)
            numbers.insert(code.folder);
    // Job mode 1 works from two index files, which are filtered separately below. Other modes use
    // the single index file.
    if (jobMode_ != 1) {
        sheetwarp::FilterSheetList(indexFile_, sheetListFile_, numbers);
        return;
    }
    TilePathFinder finder;
    const std::string indexFolder = sheetwarp::FolderOf(indexFile_);
    for (const char* name : {"KANRI2KW.CSV", "KANRI2KN.CSV"}) {
        std::string source = finder.Find(indexFolder, {name});
        // When the finder has no match, the plain path in the index folder is used instead.
        if (source.empty())
            source = indexFolder + "/" + name;
        sheetwarp::FilterSheetList(source, sheetwarp::FolderOf(sheetListFile_) + "/" + name, numbers);
    }
}

// Returns false if the job could not be started and leaves lastOutcome_ untouched. True means just
// that the job ran; whether it finished, failed or was cancelled is in lastOutcome_.
bool CGSIImageDlg::Convert(const std::string& outputPath)
{
    if (!MakeFolder(outputPath)) {
        ShowError(QStringLiteral("保存ディレクトリを作成できません。"));
        return false;
    }
    // The folder name joins scale and projection: scale 50 in UTM ends in "/GSICD50KM", and scale
    // 200 in latitude/longitude in "/GSICD20KC".
    outputPath_ = outputPath + (scale_ == 50 ? "/GSICD50" : scale_ == 200 ? "/GSICD20" : "/GSICD25");
    const auto [kind, zone] = ProjectionOfIndex(ComboBox(IDC_PROJECTION)->currentIndex());
    projectionKind_ = kind;
    zone_ = zone;
    outputPath_ += kind == sheetwarp::kProjectionUtm ? "KM" : kind == sheetwarp::kProjectionPlane ? "KS" : "KC";
    static const char* const kExtensions[4] = {"png", "jpg", "tif", "bmp"};
    const std::string extension = fileType_ >= 0 && fileType_ <= 3 ? kExtensions[fileType_] : "tif";
    // The size is taken from the fields, so a size typed by the user wins over the one ShowSizes
    // computed. Less than 100 either way, which includes an empty field read as zero, starts no
    // job.
    outputWidth_ = GetDlgItemInt(IDC_WIDTH);
    outputHeight_ = GetDlgItemInt(IDC_HEIGHT);
    if (outputWidth_ < 100 || outputHeight_ < 100)
        return false;
    // Both calls must come before the job: it receives the margins and reads the filtered list by
    // its path.
    ReadMargins();
    WriteFilteredLists();

    sheetwarp::SheetJobSettings job;
    sheetwarp::SheetJobOptions& o = job.options;
    o.sheetListFile = sheetListFile_;
    o.sourceFolder = sourceFolder_;
    o.outputFolder = outputPath_;
    o.outputWidth = outputWidth_;
    o.outputHeight = outputHeight_;
    o.zone = zone_;
    o.scale = scale_;
    o.bitDepth = bitDepth_;
    o.fileExtension = extension;
    // The colour table and the margins are passed as pointers into this dialog, so both must stay
    // unchanged and alive until DoModal returns.
    o.colourTable = colourTable_.data();
    o.sourceMargins = margins_.data();
    o.indexFile = indexFile_;
    job.northListFile = DataPath("KANRI2KN.CSV");
    job.westListFile = DataPath("KANRI2KW.CSV");
    job.jobMode = jobMode_;
    job.projectionKind = projectionKind_;
    job.batchMode = batchMode_;
    // The job is moved away here and must not be used afterwards.
    SheetProgressDlg progress(std::move(job), this);
    progress.DoModal();
    lastOutcome_ = progress.Outcome();
    // A batch run shows no result box; RunBatch logs the outcome instead.
    if (!batchMode_) {
        const QString message = *lastOutcome_ == sheetwarp::SheetJobOutcome::Finished    ? AppText(IDS_FINISH)
                                : *lastOutcome_ == sheetwarp::SheetJobOutcome::Cancelled ? AppText(IDS_CANCEL)
                                                                                          : AppText(IDS_CONVERT_ERROR);
        platform::MessageBox(message, AppText(IDS_RESULT_CAPTION), MB_OK, this);
    }
    return true;
}

void CGSIImageDlg::OnOK()
{
    const std::string output = QDir::fromNativeSeparators(GetDlgItemText(IDC_OUTPUT_PATH).trimmed()).toStdString();
    // An empty path would put the tiles at the file-system root.
    if (output.empty()) {
        platform::MessageBox(QStringLiteral("変換先のディレクトリを指定ください。"), QStringLiteral("設定エラー"), MB_OK,
                             this);
        return;
    }
    // ToolDialog::OnOK is not called, so the dialog stays open for another conversion.
    Convert(output);
}

void CGSIImageDlg::RunBatch()
{
    std::error_code ec;
    // The log starts afresh with each run. The error code absorbs the case where no log exists
    // yet.
    fs::remove(fs::path(DataPath("Sheetwarp.log")), ec);
    std::vector<sheetwarp::BatchLine> lines;
    if (!sheetwarp::ReadBatchList(DataPath("Sheetwarp.csv"), lines))
        return;
    for (const sheetwarp::BatchLine& line : lines) {
        indexFile_ = line.indexFile;
        sourceFolder_ = sheetwarp::FolderOf(indexFile_);
        sheetListFile_ = workFolder_ + "/" + sheetwarp::FileNameOf(indexFile_);
        DetectIndexScale(indexFile_);
        // Cleared for each line, so a line whose job never starts is not logged with the outcome
        // of the one before.
        lastOutcome_.reset();
        if (ReadSheetIndex(sourceFolder_)) {
            // A batch line has no selection of its own, so all sheets of the index are converted.
            lists_->OnAddAll();
            // A line without an output folder writes beside its index file.
            Convert(line.outputFolder.empty() ? sourceFolder_ : line.outputFolder);
        }
        const QString index = QString::fromStdString(indexFile_);
        if (!lastOutcome_) {
            // Written to the work folder, because outputPath_ may still belong to an earlier line
            // or be empty.
            sheetwarp::AppendLogLine(workFolder_, index + AppText(IDS_BATCH_ERROR));
            continue;
        }
        // Cancelling one job ends the whole batch; the remaining lines are neither converted nor
        // logged.
        if (*lastOutcome_ == sheetwarp::SheetJobOutcome::Cancelled) {
            sheetwarp::AppendLogLine(outputPath_, index + AppText(IDS_BATCH_CANCEL));
            break;
        }
        sheetwarp::AppendLogLine(outputPath_, index + AppText(*lastOutcome_ == sheetwarp::SheetJobOutcome::Finished
                                                                   ? IDS_BATCH_FINISH
                                                                   : IDS_BATCH_ERROR));
    }
    SaveSettings();
    // The modal loop has not started yet; it ends as soon as it runs.
    QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
}

void CGSIImageDlg::ReadMargins()
{
    // The four margin fields have consecutive ids, in the order of the array that is saved and
    // passed to the job.
    for (int i = 0; i < 4; ++i)
        margins_[static_cast<std::size_t>(i)] = GetDlgItemInt(IDC_MARGIN_LEFT + i);
}

void CGSIImageDlg::OnCancel()
{
    // Margins typed since the last conversion are saved too.
    ReadMargins();
    // Saves before the base class closes the dialog, while the values just read from the fields
    // are current.
    SaveSettings();
    ToolDialog::OnCancel();
}

} // namespace sheetwarp_app

/*
 * Selects the features of an area file A that stand in a ticked relation to shapes of a search
 * file B and writes them out whole. RunGeofilterJob builds a Runner, which takes one of three
 * routes: a single query, a batch of path pairs, or one selection per shape of B. On each route an
 * index proposes candidates by bounding box, records become GEOS geometries, and Related decides.
 * GEOS messages, unreadable records and unsupported types gather in the Runner and are reported at
 * the end. Ask ResultOverlapsInput first, because single queries and batches delete old results
 * unchecked.
 */
#include "tools/geometry/geofilter_query.h"

#include "tools/geometry/result_paths.h"

#include "platform/desktop/message_box.h"
#include "tools/common/geos_exchange.h"
#include "tools/geometry/overlay_job.h"
// after the GEOS headers: the Shape header defines TRUE and FALSE as macros
#include "platform/formats/dbf_code_page.h"
#include "platform/formats/shape_open.h"
#include "tools/common/checked_shape_set.h"
#include "tools/common/overlay_table.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/geometry/mesh_cells.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace geometry {

namespace {

// Hands a reader's skipped records to the run's tally on every way out.
struct TallyAtEnd {
    // Both are references, so this object must be declared after the records it watches: locals
    // are destroyed in reverse order, and the destructor still needs them alive.
    toolcommon::SkippedRecordTally& tally;
    toolcommon::SourceRecords& records;
    ~TallyAtEnd() { tally.Add(records); }
};

// Reads the bytes as UTF-8, so text in another encoding has to be converted before it comes here.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Compares exact type codes, so the Z and M variants and multipoints count as unsupported.
bool Supported(int shapeType)
{
    return shapeType == SHPT_POINT || shapeType == SHPT_ARC || shapeType == SHPT_POLYGON;
}

// A null geometry, which callers test as false and skip. It differs from the empty polygon that
// BuildGeofilterPolygons makes for a record without parts.
platform::GeosGeometryKeeper Empty(GEOSContextHandle_t context)
{
    return platform::KeepGeometry(context, nullptr);
}

// The type comes from the file header, not from the record. The result may be null, so callers
// test it before use.
platform::GeosGeometryKeeper Build(GEOSContextHandle_t context, const SHPObject& record, int shapeType)
{
    switch (shapeType) {
    case SHPT_POINT: return toolcommon::BuildGeosPoints(context, record);
    case SHPT_ARC: return toolcommon::BuildGeosLines(context, record);
    case SHPT_POLYGON: return BuildGeofilterPolygons(context, record);
    default: return Empty(context);
    }
}

// Gives 1 for a negative sum (clockwise, a shell), -1 for a positive one (a hole) and 0 when
// undecided. The clockwise square (0,0) (0,1) (1,1) (1,0) sums to -2 and gives 1.
int ShoelaceOrientation(const SHPObject& record, int start, int end)
{
    if (end - start < 3)
        return 0;
    double sum = 0;
    for (int i = start; i < end; ++i) {
        // The last point links back to the first. In a ring that already repeats its first point
        // this extra term is zero, so closed and unclosed rings give the same sum.
        const int j = i + 1 < end ? i + 1 : start;
        sum += record.padfX[i] * record.padfY[j] - record.padfX[j] * record.padfY[i];
    }
    return sum < 0 ? 1 : sum > 0 ? -1 : 0;
}

// Decides whether another A file may be appended to an existing output. Field names count in their
// order; field types and widths are not compared.
struct Schema {
    int shapeType = 0;
    std::vector<std::string> fields;
    bool operator==(const Schema&) const = default;
};

Schema SchemaOf(int shapeType, DBFHandle table)
{
    Schema schema{shapeType, {}};
    for (int i = 0; i < DBFGetFieldCount(table); ++i) {
        // One byte more than the longest name the library reads, for the terminating zero.
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(table, i, name, nullptr, nullptr);
        schema.fields.emplace_back(name);
    }
    return schema;
}

// Holds the state of one run. GEOS keeps a pointer to this object for its messages, so it must
// stay at one address while the context lives.
class Runner {
public:
    Runner(const GeofilterJob& job, toolcommon::JobReporter& reporter, const GeofilterTitle& title)
        : job_(job), reporter_(reporter), title_(title), context_(GEOS_init_r())
    {
        GEOSContext_setNoticeMessageHandler_r(context_.get(), &Runner::OnNotice, this);
        GEOSContext_setErrorMessageHandler_r(context_.get(), &Runner::OnError, this);
        std::error_code ec;
        // The logs go into the result folder if that exists as a directory, otherwise beside the
        // result: /r/out.shp puts them in /r.
        const std::string folder =
            fs::is_directory(job.resultPath, ec) ? job.resultPath : fs::path(job.resultPath).parent_path().string();
        errorLog_ = (fs::path(folder) / kGeofilterErrorLog).string();
        noticeLog_ = (fs::path(folder) / kGeofilterNoticeLog).string();
    }

    // The routes return 1 for done, 0 for failed and -1 for cancelled; this turns them into the 1,
    // 2 or 0 that the caller sees.
    int Run()
    {
        // A single A file cannot be paired with a folder of B files. This is refused before the
        // previous run's logs are removed.
        if (job_.areaIsFolder != 1 && job_.searchIsFolder == 1) {
            reporter_.Message(QStringLiteral("元1にはパス設定ください"), QStringLiteral("エラーメセージ"), MB_OK);
            return 0;
        }
        // Each run's logs hold that run's messages, all of them.
        std::error_code ec;
        fs::remove(errorLog_, ec);
        fs::remove(noticeLog_, ec);
        int result = 0;
        if (job_.areaIsFolder == 1)
            result = job_.searchIsFolder == 0 ? RunMeshClip() : RunPathBatch();
        else
            result = RunSingle();
        // Comes before the result is judged, so failed and cancelled runs also tell what they
        // skipped.
        ReportAtEnd();
        // The run state is asked again because a cancel can arrive after the last check inside a
        // route.
        if (result != 1 || Cancelled())
            return 0;
        return damage_.Count() > 0 ? 2 : 1;
    }

private:
    // Static, because GEOS takes a plain function pointer; self is the pointer registered in the
    // constructor. The message is logged with whatever files and records are current at that
    // moment.
    static void OnNotice(const char* message, void* self)
    {
        auto* runner = static_cast<Runner*>(self);
        runner->AppendLog(runner->noticeLog_, message);
        ++runner->notices_;
    }
    static void OnError(const char* message, void* self)
    {
        auto* runner = static_cast<Runner*>(self);
        runner->AppendLog(runner->errorLog_, message);
        ++runner->errors_;
    }

    // One line per message with the files and the record numbers (from 1)
    // it arose on, so every failure of a run can be traced.
    void AppendLog(const std::string& log, const char* message)
    {
        // Record numbers are held from 0 with -1 for none, so 0 prints as 1 and -1 as a dash.
        const auto number = [](int record) { return record >= 0 ? std::to_string(record + 1) : std::string("-"); };
        // Opened and closed for each message, so earlier lines are already on disk if the run
        // breaks off. Without messages no log is created.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << toolcommon::Utf8ToAnsi("A " + areaFile_ + " #" + number(areaRecord_) + "  B " + searchFile_ + " #"
                                      + number(searchRecord_) + "  " + (message ? message : ""))
            << "\r\n";
    }

    // Unreadable records come first, then one box per A file of unsupported type, then the totals
    // of GEOS errors and notices with the paths of their logs.
    void ReportAtEnd()
    {
        if (damage_.Count() > 0) {
            QString text = QStringLiteral("元ファイルの読めないレコードを書き出していません。");
            for (const std::string& line : damage_.Lines())
                text += "\n" + Q(line);
            Fail(text);
        }
        for (const auto& [file, entry] : unsupported_) {
            QString text = QString("%1 番目のオブジェクトタイプ %2 はサポットしません。").arg(entry.first).arg(entry.type);
            // The count is added only when it exceeds 1, so a file with a single case gets the
            // shorter text.
            if (entry.count > 1)
                text += QString("\n%1 (%2 件)").arg(Q(file)).arg(entry.count);
            else
                text += "\n" + Q(file);
            reporter_.Message(text, {}, MB_OK | MB_ICONEXCLAMATION);
        }
        if (errors_ > 0) {
            reporter_.Message(QString("GEOSLibエラーが %1 件ありました。\n%2 エラメセージは保存しました")
                                  .arg(errors_).arg(Q(errorLog_)),
                              QStringLiteral("エラー出力"), MB_OK | MB_ICONEXCLAMATION);
        }
        if (notices_ > 0) {
            reporter_.Message(QString("GEOSLibメセージが %1 件ありました。\n%2 メセージは保存しました")
                                  .arg(notices_).arg(Q(noticeLog_)),
                              QStringLiteral("メセージ出力"), MB_OK);
        }
    }

    void Title(const char* text)
    {
        // The callback may be empty, and calling an empty std::function throws.
        if (title_)
            title_(QString::fromUtf8(text));
    }
    bool Cancelled() { return reporter_.CancelRequested(); }

    void Fail(const QString& text) { reporter_.Message(text, QStringLiteral("エラーメセージ"), MB_OK | MB_ICONEXCLAMATION); }

    // Selection by shape visits the same A file once per shape of B. The key remembers what was
    // already said, so a file that will not open gives one message rather than hundreds.
    void RefuseOnce(const std::string& key, const QString& text)
    {
        if (refused_.insert(key).second)
            Fail(text);
    }

    // try_emplace keeps the position and type of the first case and leaves an existing entry
    // alone; the count then grows from 0. A record proposed for three B shapes counts three times.
    void CountUnsupported(const std::string& file, int position, int shapeType)
    {
        auto [it, added] = unsupported_.try_emplace(file, Unsupported{position, shapeType, 0});
        ++it->second.count;
    }

    // The ticked relations of A (first) to B; GEOS's error value counts as false.
    bool Related(const GEOSGeometry* a, const GEOSGeometry* b)
    {
        GEOSContextHandle_t c = context_.get();
        // The ticked relations are joined by "or", and with none ticked nothing is selected. The
        // |= does not stop at the first hit, so each ticked test runs and can log its own GEOS
        // message. Argument order matters for within and contains.
        bool any = false;
        if (job_.testIntersects)
            any |= GEOSIntersects_r(c, a, b) == 1;
        if (job_.testWithin)
            any |= GEOSWithin_r(c, a, b) == 1;
        if (job_.testContains)
            any |= GEOSContains_r(c, a, b) == 1;
        if (job_.testOverlaps)
            any |= GEOSOverlaps_r(c, a, b) == 1;
        if (job_.testTouches)
            any |= GEOSTouches_r(c, a, b) == 1;
        return any;
    }

    // The single query has no steps to count, so the job bar stands at 50 while it works and at
    // 100 afterwards.
    int RunSingle()
    {
        Title("交差処理状況");
        reporter_.SetText(kQueryJobLineId,
                          QString("処理状況: %1 \n %2 交差処理中...").arg(Q(job_.areaPath), Q(job_.searchPath)));
        reporter_.SetPos(kQueryJobBarId, 50);
        // The old result goes before the inputs are opened, so the result path must not name A or
        // B.
        DeleteResultFiles(job_.resultPath);
        const int result = SpatialQuery(job_.areaPath, job_.searchPath, job_.resultPath);
        reporter_.SetPos(kQueryJobBarId, 100);
        return result;
    }

    // Writes the A features related to at least one B shape, each once, in the order they are
    // found rather than in A's order. Returns 1 when done, 0 on failure and -1 on cancel.
    int SpatialQuery(const std::string& a, const std::string& b, const std::string& out)
    {
        Title("Shapeファイルの交差処理");
        areaFile_ = a;
        searchFile_ = b;
        // No record is current yet, so GEOS messages do not carry the numbers of the previous
        // pair.
        areaRecord_ = searchRecord_ = -1;
        platform::ShpKeeper area(platform::OpenShape(a, "rb"));
        // A needs its table because the fields are copied to the result; of B only the shapes are
        // used.
        platform::DbfKeeper areaTable(area ? DBFOpen(a.c_str(), "rb") : nullptr);
        if (!area || !areaTable) {
            Fail(QString("%1 を開けません。").arg(Q(a)));
            return 0;
        }
        platform::ShpKeeper search(platform::OpenShape(b, "rb"));
        if (!search) {
            Fail(QString("%1 を開けません。").arg(Q(b)));
            return 0;
        }
        platform::QixKeeper tree;
        // The index is over A, so the loop below runs through B and looks up A.
        if (!toolcommon::OpenOrBuildQixTree(tree, a)) {
            Fail(QString("%1 の空間インデックスを作成できません。").arg(Q(a)));
            return 0;
        }
        int nA = 0, tA = 0, nB = 0, tB = 0;
        SHPGetInfo(area.get(), &nA, &tA, nullptr, nullptr);
        SHPGetInfo(search.get(), &nB, &tB, nullptr, nullptr);
        toolcommon::SourceRecords areaRecords(a, area.get(), areaTable.get());
        toolcommon::SourceRecords searchRecords(b, search.get(), nullptr);
        // A is reached through its index, which leaves out what does not read.
        areaRecords.CheckAll();

        toolcommon::MakeOutputFolder(out);
        toolcommon::CheckedShapeSet output;
        // The output takes A's shape type and field layout, which lets fields be copied by
        // position later.
        if (!output.Create(out, tA, areaTable.get())) {
            Fail(QString("%1 を作成できません。\n%2").arg(Q(out), toolcommon::WriteFailureCause(out)));
            // Closed before deleting, since Windows does not delete files that are still held
            // open.
            output.Close();
            DeleteResultFiles(out);
            return 0;
        }
        const int fields = DBFGetFieldCount(areaTable.get());
        GEOSContextHandle_t c = context_.get();

        // One flag per A record. Without it, a feature touching two B shapes would be written
        // twice.
        std::vector<char> written(static_cast<std::size_t>(nA), 0);
        // Row of the next output record. It must advance once per written shape, or shapes and
        // table rows fall out of step.
        int next = 0;
        int shown = 0;
        int status = 1;
        for (int i = 0; i < nB && status == 1; ++i) {
            searchRecord_ = i;
            areaRecord_ = -1;
            platform::ShpObjectKeeper bShape = searchRecords.Read(i);
            if (bShape && Supported(tB)) {
                // Sets the ring directions so that shells run clockwise and holes the other way.
                // BuildGeofilterPolygons sorts rings by direction alone and depends on this.
                SHPRewindObject(search.get(), bShape.get());
                // Candidates are found by bounding box only; the exact test is left to Related.
                const std::vector<int> candidates = toolcommon::SearchQixTree(
                    tree.get(), bShape->dfXMin, bShape->dfYMin, bShape->dfXMax, bShape->dfYMax);
                // B's geometry is built once for its candidates, and not at all when there are
                // none.
                platform::GeosGeometryKeeper bGeometry = candidates.empty() ? Empty(c) : Build(c, *bShape, tB);
                // From here on only the geometry is used, so B's record is released before A's
                // records are read.
                bShape.reset();
                for (std::size_t k = 0; bGeometry && k < candidates.size(); ++k) {
                    const int m = candidates[k];
                    // The index is a file of its own, so its numbers are checked against A's
                    // record count before they index the flags. Features already written are
                    // passed over without being read again.
                    if (m < 0 || m >= nA || written[static_cast<std::size_t>(m)])
                        continue;
                    areaRecord_ = m;
                    if (!Supported(tA)) {
                        // The position reported is the place in the candidate list, counted from
                        // 1, not the record number in A.
                        CountUnsupported(a, static_cast<int>(k) + 1, tA);
                    } else if (platform::ShpObjectKeeper aShape = areaRecords.Read(m)) {
                        SHPRewindObject(area.get(), aShape.get());
                        const platform::GeosGeometryKeeper aGeometry = Build(c, *aShape, tA);
                        if (aGeometry && Related(aGeometry.get(), bGeometry.get())) {
                            written[static_cast<std::size_t>(m)] = 1;
                            // -1 appends a new shape. It is written as rewound above, so ring
                            // directions can differ from the source.
                            SHPWriteObject(output.Shape(), -1, aShape.get());
                            for (int f = 0; f < fields; ++f)
                                toolcommon::CopyFieldValue(areaTable.get(), m, f, output.Table(), next, f);
                            ++next;
                        }
                    }
                    // The break leaves only the candidate loop; status -1 then ends the loop over
                    // B.
                    if (Cancelled()) {
                        status = -1;
                        break;
                    }
                }
            }
            // The display changes only when the whole percentage grows: with 1000 B records, the
            // first update comes after the tenth. nB cannot be 0 inside the loop.
            const int percent = (i + 1) * 100 / nB;
            if (percent > shown) {
                shown = percent;
                reporter_.SetText(kQueryLineId, QString(" %1 %2% 作成...").arg(Q(out)).arg(percent));
                reporter_.SetPos(kQueryBarId, percent);
            }
            // A failed write leaves the loop with status still 1; the check of Close below then
            // decides.
            if (Cancelled())
                status = -1;
            else if (output.Failed())
                break;
        }
        damage_.Add(areaRecords);
        damage_.Add(searchRecords);
        tree.reset();
        // After a cancel the output is closed and indexed like a complete one, so the features
        // found so far stay on disk.
        if (!output.Close())
            return WriteFailed(out);
        // Like every Shape file the tools write, the result gets its index.
        toolcommon::BuildQixIndex(out);
        return status;
    }

    // Runs one SpatialQuery per pair of files with the same relative path. A files without a
    // partner are named in one message and left out; with no pair at all the batch returns 0.
    int RunPathBatch()
    {
        const std::string log = job_.resultPath + "/" + kBatchLogName;
        std::error_code ec;
        // Pairs are appended to this log one by one, so an earlier batch's log must go first.
        fs::remove(log, ec);
        Title("パス処理状況");
        std::vector<std::string> unpaired;
        const std::vector<PathPair> pairs =
            PairByRelativePath(job_.areaPath, job_.areaFiles, job_.searchPath, job_.searchFiles, unpaired);
        if (!unpaired.empty()) {
            QStringList names;
            for (const std::string& a : unpaired)
                names << Q(a);
            reporter_.Message(QStringLiteral("次の領域対象ファイルには同じパスの検索対象ファイルがないため処理しません。\n") +
                                  names.join('\n'),
                              QStringLiteral("ERROR MSG"), MB_OK | MB_ICONEXCLAMATION);
        }
        if (pairs.empty())
            return 0;

        int result = 1;
        const int count = static_cast<int>(pairs.size());
        for (int i = 0; i < count; ++i) {
            const PathPair& pair = pairs[static_cast<std::size_t>(i)];
            // Nothing is put between the two parts, so the relative part has to bring its own
            // separator. The result folder thus mirrors the subfolders of A.
            const std::string out = job_.resultPath + RelativePart(pair.target, job_.areaPath);
            reporter_.SetText(kQueryJobLineId, QString("処理状況: %1/%2 元データ %3 と %4 計算中...")
                                                   .arg(i + 1)
                                                   .arg(count)
                                                   .arg(Q(fs::path(pair.target).filename().string()),
                                                        Q(fs::path(pair.overlay).filename().string())));
            reporter_.SetPos(kQueryJobBarId, toolcommon::ProgressPercent(i + 1, count));
            fs::create_directories(fs::path(out).parent_path(), ec);
            DeleteResultFiles(out);
            {
                // Written before the query, and the block closes the file at once. The log
                // therefore lists the pairs that were started, including one that then fails.
                std::ofstream line(log, std::ios::binary | std::ios::app);
                line << toolcommon::Utf8ToAnsi(pair.target) << "  " << toolcommon::Utf8ToAnsi(pair.overlay) << "  "
                     << toolcommon::Utf8ToAnsi(out) << "\r\n";
            }
            // A 0 or a cancel ends the batch, so reaching the end of the loop means that each pair
            // returned 1.
            result = SpatialQuery(pair.target, pair.overlay, out);
            if (Cancelled() || result == 0)
                break;
        }
        reporter_.Message(QString("処理がおわりました。処理結果は管理ファイルに\n%1\n保存しました。").arg(Q(log)), {}, MB_OK);
        return Cancelled() ? -1 : result;
    }

    // Takes each shape of B in turn and collects the related features of the A files in an output
    // named after that shape. Shapes with the same field value share one output: two shapes valued
    // 12 both write to 12.shp.
    int RunMeshClip()
    {
        Title("クリップ状況");
        searchFile_ = job_.searchPath;
        MeshCells cells;
        // Without a naming field every shape would write into one "<R>/.shp":
        // each selection shape's output is named by its record number instead.
        const MeshCellsStart start = StartMeshCells(
            job_.searchPath, job_.fieldName, reporter_,
            [](const MeshCells& mesh, int g) {
                // Without a naming field the first shape's output is 1.shp.
                return mesh.field >= 0 ? toolcommon::FieldValueText(mesh.table.get(), mesh.field, g)
                                       : std::to_string(g + 1);
            },
            [this](const std::string& value) { return job_.resultPath + "/" + value + ".shp"; }, &cells);
        // A declined start counts as a cancel, other failures as 0; Run turns both into 0.
        if (start != MeshCellsStart::Ready)
            return start == MeshCellsStart::Declined ? -1 : 0;
        // Needed later by SelectByShape, when it creates an output with the naming column.
        nameTextEncoding_ = cells.textEncoding;

        std::error_code ec;
        toolcommon::SourceRecords selections(job_.searchPath, cells.mesh.get(), cells.table.get());
        // Declared after the records, so their skipped entries are tallied on each return below.
        const TallyAtEnd tally{damage_, selections};
        for (int g = 0; g < cells.count; ++g) {
            platform::ShpObjectKeeper shape = selections.Read(g);
            fs::create_directories(fs::path(job_.resultPath), ec);
            const std::string& value = cells.values[static_cast<std::size_t>(g)];
            ShowMeshCellProgress(reporter_, cells, g, kQueryJobLineId, kQueryJobBarId);
            if (shape) {
                // Done once per selection shape, before the A files are tried, as its rings are
                // sorted by direction in SelectByShape.
                SHPRewindObject(cells.mesh.get(), shape.get());
                for (const std::string& a : job_.areaFiles) {
                    searchRecord_ = g;
                    // An A file that is refused returns 1, and the next one is tried. A failed
                    // write returns 0, which is not tested here; writeFailed_ carries it instead.
                    if (SelectByShape(a, *shape, cells.outputs[static_cast<std::size_t>(g)], cells.fieldType, value) == -1 ||
                        Cancelled() || writeFailed_)
                        break;
                }
            }
            if (writeFailed_)
                return 0;
            if (Cancelled())
                return -1;
        }
        return 1;
    }

    // Adds the features of one A file related to one selection shape to that shape's output.
    // Returns 1 also when the file is skipped or refused, so the other files still get their turn;
    // -1 means cancelled.
    int SelectByShape(const std::string& a, const SHPObject& selection, const std::string& out, DBFFieldType valueType,
                      const std::string& value)
    {
        Title("Shapeファイルの連続切り取り処理");
        areaFile_ = a;
        areaRecord_ = -1;
        platform::ShpKeeper area(platform::OpenShape(a, "rb"));
        if (!area) {
            RefuseOnce(a, QString("%1 を開けません。").arg(Q(a)));
            return 1;
        }
        int records = 0, shapeType = 0;
        double lo[4] = {}, hi[4] = {};
        SHPGetInfo(area.get(), &records, &shapeType, lo, hi);
        // Compares the extent of the whole file before its table and index are opened: a selection
        // spanning x 10 to 20 skips a file that starts at x 25. Equal edges go on, because
        // touching may be a ticked relation.
        if (selection.dfXMin > hi[0] || lo[0] > selection.dfXMax || selection.dfYMin > hi[1] || lo[1] > selection.dfYMax)
            return 1;
        platform::DbfKeeper areaTable(DBFOpen(a.c_str(), "rb"));
        if (!areaTable) {
            RefuseOnce(a, QString("%1 を開けません。").arg(Q(a)));
            return 1;
        }
        platform::QixKeeper tree;
        if (!toolcommon::OpenOrBuildQixTree(tree, a)) {
            RefuseOnce(a, QString("%1 の空間インデックスを作成できません。").arg(Q(a)));
            return 1;
        }
        toolcommon::SourceRecords areaRecords(a, area.get(), areaTable.get());
        const TallyAtEnd tally{damage_, areaRecords};
        // Reached through its index, which leaves out what does not read;
        // once per file, as the tally keeps what it found for every cell.
        if (checkedWhole_.insert(a).second)
            areaRecords.CheckAll();
        toolcommon::MakeOutputFolder(out);
        const int fields = DBFGetFieldCount(areaTable.get());
        // The naming value becomes a column only for text and integer fields. A field of another
        // type still names the output but adds no column.
        const bool withValue = !job_.fieldName.empty() && (valueType == FTString || valueType == FTInteger);

        // Only outputs made in this run are appended to, and only by files of
        // the schema that made them.
        toolcommon::CheckedShapeSet output;
        const Schema schema = SchemaOf(shapeType, areaTable.get());
        // The first file to reach an output creates it; later ones append. made_ tells the two
        // apart, so a file left from an earlier run is refused instead of extended.
        if (const auto made = made_.find(out); made == made_.end()) {
            if (toolcommon::AnyShapeSetFileExists(out)) {
                RefuseOnce(a + "\n" + out, QString("%1 はこの処理で作成したファイルではないため追加しません。").arg(Q(out)));
                return 1;
            }
            const bool created = output.CreateCellResult(out, shapeType, areaTable.get(), nameTextEncoding_,
                                                         withValue ? job_.fieldName : std::string(),
                                                         valueType == FTString);
            if (!created) {
                RefuseOnce(out, QString("%1 を作成できません。\n%2").arg(Q(out), toolcommon::WriteFailureCause(out)));
                return 1;
            }
            // Noted only after the output was created, so a failed creation is never taken for an
            // output that can be appended to.
            made_[out] = schema;
        } else {
            // Fields are copied by position, so a file with other field names or another order
            // would put values under the wrong headings.
            if (!(made->second == schema)) {
                RefuseOnce(a + "\n" + out, QString("%1 は %2 とShapeタイプまたはフィールドが異なるため追加しません。")
                                               .arg(Q(a), Q(out)));
                return 1;
            }
            if (!output.Open(out)) {
                RefuseOnce(out, QString("%1 を開けません。").arg(Q(out)));
                return 1;
            }
        }
        // Appending goes on after the existing rows: with 12 rows already there, the next one is
        // row 12, counted from 0.
        int next = DBFGetRecordCount(output.Table());
        // The encoding is taken from the output table itself, so appended text matches the rows
        // already in it.
        const std::string valueText = toolcommon::TableText(platform::DbfTextEncoding(output.Table()), value, 25);
        // Used only when the naming field is an integer; text that is not a number gives 0.
        const int wholeValue = std::atoi(value.c_str());

        GEOSContextHandle_t c = context_.get();
        const std::vector<int> candidates =
            toolcommon::SearchQixTree(tree.get(), selection.dfXMin, selection.dfYMin, selection.dfXMax, selection.dfYMax);
        // The selection is built as polygons whatever the type of its file. A null geometry skips
        // the loop, yet the output created above remains.
        const platform::GeosGeometryKeeper selected = candidates.empty() ? Empty(c) : BuildGeofilterPolygons(c, selection);
        const int total = static_cast<int>(candidates.size());
        int shown = 0;
        // No flags for written records are needed here: one selection shape is tested, and its
        // candidates are gone through once.
        for (int d = 0; selected && d < total; ++d) {
            const int m = candidates[static_cast<std::size_t>(d)];
            areaRecord_ = m;
            if (!Supported(shapeType)) {
                CountUnsupported(a, d + 1, shapeType);
            } else if (platform::ShpObjectKeeper shape = areaRecords.Read(m)) {
                SHPRewindObject(area.get(), shape.get());
                const platform::GeosGeometryKeeper geometry = Build(c, *shape, shapeType);
                if (geometry && Related(geometry.get(), selected.get())) {
                    SHPWriteObject(output.Shape(), -1, shape.get());
                    for (int f = 0; f < fields; ++f)
                        toolcommon::CopyFieldValue(areaTable.get(), m, f, output.Table(), next, f);
                    // The naming column stands behind A's own fields. With four source fields, 0
                    // to 3 are copied and the value goes into field 4.
                    if (withValue && valueType == FTString)
                        DBFWriteStringAttribute(output.Table(), next, fields, valueText.c_str());
                    else if (withValue)
                        DBFWriteIntegerAttribute(output.Table(), next, fields, wholeValue);
                    ++next;
                }
            }
            // total is at least 1 inside the loop, so the division is defined.
            const int percent = (d + 1) * 100 / total;
            if (percent > shown) {
                shown = percent;
                reporter_.SetText(kQueryLineId, QString(" %1 %2% 作成...").arg(Q(out)).arg(percent));
                reporter_.SetPos(kQueryBarId, percent);
            }
            if (Cancelled())
                return -1;
            if (output.Failed())
                break;
        }
        return output.Close() ? 1 : WriteFailed(out);
    }

    // A result cut short by a full disk would read as a smaller selection:
    // it goes, named with the cause, and the run ends.
    int WriteFailed(const std::string& out)
    {
        // Asked before the deletion, while the files and the disk are still as the failure left
        // them.
        const QString cause = toolcommon::WriteFailureCause(out);
        DeleteResultFiles(out);
        Fail(QString("%1 を書き込めません。処理中止になります。\n%2").arg(Q(out), cause));
        // Stops the selection by shape, where a plain 0 from SelectByShape would not end the
        // loops.
        writeFailed_ = true;
        return 0;
    }

    // One entry per A file: the candidate position and type of its first case, and how often it
    // came up.
    struct Unsupported {
        int first = 0;
        int type = 0;
        int count = 0;
    };

    // These three are references to the caller's objects, which must outlive the Runner.
    const GeofilterJob& job_;
    toolcommon::JobReporter& reporter_;
    const GeofilterTitle& title_;
    platform::GeosContextKeeper context_;
    std::string errorLog_;
    std::string noticeLog_;
    std::string areaFile_;
    std::string searchFile_;
    // Set before the GEOS calls for a record, as AppendLog reads both numbers when a message
    // arrives.
    int areaRecord_ = -1;
    int searchRecord_ = -1;
    int errors_ = 0;
    int notices_ = 0;
    std::map<std::string, Unsupported> unsupported_;
    // Outputs created in this run, by path, with the schema that made them.
    std::map<std::string, Schema> made_;
    bool writeFailed_ = false;
    std::set<std::string> refused_;
    // Stands until RunMeshClip replaces it with the encoding found for the selection table.
    platform::DbfEncoding nameTextEncoding_ = platform::DbfEncoding::Cp932;
    toolcommon::SkippedRecordTally damage_;
    // A files already checked in full, so selecting by many shapes does not repeat the check for
    // each.
    std::set<std::string> checkedWhole_;
};

} // namespace

platform::GeosGeometryKeeper BuildGeofilterPolygons(GEOSContextHandle_t context, const SHPObject& record)
{
    const int parts = record.nParts;
    // A record without parts gives a valid empty polygon, not null, so it still reaches the
    // relation tests.
    if (parts <= 0 || record.nVertices <= 0)
        return platform::KeepGeometry(context, GEOSGeom_createEmptyPolygon_r(context));
    std::vector<platform::GeosGeometryKeeper> rings;
    std::vector<int> orientation;
    for (int p = 0; p < parts; ++p) {
        const int start = record.panPartStart[p];
        // A part ends where the next begins, and the last one at the vertex count. Offsets outside
        // the record or running backwards make the whole record null.
        const int end = p + 1 < parts ? record.panPartStart[p + 1] : record.nVertices;
        if (start < 0 || end > record.nVertices || end < start)
            return Empty(context);
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(end - start), 2);
        if (!sequence)
            return Empty(context);
        for (int i = start; i < end; ++i)
            GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(i - start), record.padfX[i], record.padfY[i]);
        // GEOS takes over the coordinate sequence here, so it is not freed separately. A ring that
        // is not closed is refused, and the rings built so far are released on return.
        platform::GeosGeometryKeeper ring = platform::KeepGeometry(context, GEOSGeom_createLinearRing_r(context, sequence));
        if (!ring)
            return Empty(context);
        rings.push_back(std::move(ring));
        // A lone ring is a shell whatever its direction.
        orientation.push_back(parts == 1 ? 1 : ShoelaceOrientation(record, start, end));
    }

    // Holds indexes into rings; ownership stays there until the polygons are assembled.
    struct Polygon {
        std::size_t shell;
        std::vector<std::size_t> holes;
    };
    std::vector<Polygon> polygons;
    std::vector<std::size_t> allHoles;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (orientation[r] >= 0)
            polygons.push_back({r, {}});
        else
            allHoles.push_back(r);
    }
    // With a single shell, holes that come before it in the record are kept too.
    if (polygons.size() == 1) {
        polygons[0].holes = allHoles;
    } else {
        // current is the index of the latest shell plus 1, with 0 for none yet. For hole, shell,
        // hole, hole, shell the first hole is dropped, shell 1 takes holes 2 and 3, and shell 4
        // has none.
        for (std::size_t r = 0, current = 0; r < rings.size(); ++r) {
            if (orientation[r] >= 0)
                current = r + 1;
            else if (current > 0)
                for (Polygon& polygon : polygons)
                    if (polygon.shell == current - 1)
                        polygon.holes.push_back(r);
        }
    }

    std::vector<GEOSGeometry*> members;
    for (Polygon& polygon : polygons) {
        std::vector<GEOSGeometry*> holes;
        // GEOS takes ownership of the rings given to a polygon, hence release. Each ring belongs
        // to at most one polygon, so none is handed over twice.
        for (std::size_t h : polygon.holes)
            holes.push_back(rings[h].release());
        members.push_back(GEOSGeom_createPolygon_r(context, rings[polygon.shell].release(), holes.data(),
                                                   static_cast<unsigned>(holes.size())));
    }
    // One polygon is returned as it is; several become a multipolygon that owns them. If the
    // record had only holes, the multipolygon is empty.
    if (members.size() == 1)
        return platform::KeepGeometry(context, members[0]);
    return platform::KeepGeometry(context, GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, members.data(),
                                                                       static_cast<unsigned>(members.size())));
}

// To be called before RunGeofilterJob, which does not check this itself. An empty text means that
// no overlap was found.
QString ResultOverlapsInput(const GeofilterJob& job)
{
    // The unset value -1 becomes None, so an input not yet chosen is not treated as a file or
    // folder.
    const auto kind = [](int isFolder) {
        return isFolder == 1 ? InputKind::Folder : isFolder == 0 ? InputKind::File : InputKind::None;
    };
    switch (FindResultOverlap(job.resultPath, job.areaPath, kind(job.areaIsFolder), job.searchPath,
                              kind(job.searchIsFolder))) {
    case ResultOverlap::Folder:
        return QStringLiteral("結果フォルダーが領域対象フォルダーまたは検索対象フォルダーと同じか、その中にあります。別のフォルダーを指定してください。");
    case ResultOverlap::File:
        return QStringLiteral("結果ファイルに領域対象ファイルまたは検索対象ファイルが指定されています。別のファイルを指定してください。");
    case ResultOverlap::None:
        break;
    }
    return {};
}

int RunGeofilterJob(const GeofilterJob& job, toolcommon::JobReporter& reporter, const GeofilterTitle& title)
{
    // The temporary Runner lives until Run has returned, so its references to the arguments stay
    // valid throughout.
    return Runner(job, reporter, title).Run();
}

} // namespace geometry

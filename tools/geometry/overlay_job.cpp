/*
 * Runs one overlay job over Shape files and gathers what it did into a single outcome. Runner
 * chooses between a single overlay, a batch over file pairs and a clip by mesh cells. The first
 * two go through Operate, which calls the engine and adds up the skipped and damaged counts. The
 * mesh clip borrows the engine's GEOS session instead and appends clipped records to one output
 * set per cell value, remembering in made_ which sets this run created. The free functions below
 * handle the path arithmetic that the batch and the mesh clip depend on, plus the closing text.
 */
#include "tools/geometry/overlay_job.h"

#include "platform/desktop/message_box.h"

#include "tools/geometry/overlay_engine.h"
// after the engine: the Shape header defines TRUE and FALSE as macros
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

// Depth first: a sub-folder is walked completely before the next entry of its parent. Files and
// folders are sorted together, so folder "a" comes before file "b.shp".
void Walk(const fs::path& folder, std::vector<std::string>& files, bool firstOnly)
{
    // The error_code overloads keep a folder that cannot be listed from throwing; the walk goes on
    // with what was collected.
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // directory_iterator gives entries in no specified order, so the sort is what makes the result
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& entry : entries) {
        // The test sits at the top of the loop so that a hit inside a sub-folder also ends the
        // loops of the folders above it.
        if (firstOnly && !files.empty())
            return;
        // The folder test comes first, so a folder whose own name ends in "shp" is entered and not
        // listed as a file.
        if (entry.is_directory(ec))
            Walk(entry.path(), files, firstOnly);
        else if (toolcommon::EndsWithNoCase(entry.path().filename().string(), "shp"))
            files.push_back(entry.path().string());
    }
}

// The tool's std::string paths are UTF-8, which is what fromStdString expects; the batch log
// converts them to ANSI separately.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// State of one run. Counts, messages and the list of created outputs accumulate and are not reset,
// so each job needs a fresh Runner.
class Runner {
public:
    Runner(const OverlayJob& job, toolcommon::JobReporter& reporter, const TitleHandler& title)
        : job_(job), reporter_(reporter), title_(title), engine_(reporter)
    {
        engine_.SetTitleHandler(title);
        engine_.SetDissolveField(job.useField, job.fieldName);
        // Left unset when empty, so the engine keeps its own default place for work files.
        if (!job.temporaryRoot.empty())
            engine_.SetTemporaryRoot(job.temporaryRoot);
    }

    OverlayOutcome Run()
    {
        // Stays failed when a folder run carries an overlayKind other than -1, 0 or 1, since no
        // branch below then runs.
        int result = kOverlayFailed;
        if (job_.targetIsFolder == 1) {
            if (job_.overlayKind == 0)
                result = RunMeshClip();
            else if (job_.overlayKind == 1 || job_.overlayKind == -1)
                result = RunPathBatch();
        } else {
            result = RunSingle();
        }
        OverlayOutcome outcome;
        outcome.result = result;
        outcome.skipped = skipped_;
        outcome.damaged = damaged_;
        outcome.damage = damage_;
        // Operate fills damaged_ and damage_, while the mesh clip fills clipDamage_; adding both
        // lets the caller read one total whichever branch ran.
        outcome.damaged += clipDamage_.Count();
        for (const std::string& line : clipDamage_.Lines())
            outcome.damage << QString::fromStdString(line);
        return outcome;
    }

private:
    void Title(const char* text)
    {
        // The handler is a std::function that may be empty, and calling an empty one would throw.
        if (title_)
            title_(QString::fromUtf8(text));
    }
    bool Cancelled() { return reporter_.CancelRequested(); }

    // Runs the job's method on one target t, overlay v and result o. Dissolve alone and simplify
    // do not use v, which is empty in a batch without an overlay folder.
    int Operate(const std::string& t, const std::string& v, const std::string& o)
    {
        int result = kOverlayFailed;
        switch (job_.overlayMethod) {
        case kMethodMerge: result = engine_.MergeShapes(t, v, o); break;
        case kMethodDissolve:
            // An overlay folder leaves no dissolve mode of its own: a pair is a union.
            if (job_.dissolveMode == 1 || v.empty())
                result = engine_.DissolveShapes(t, o);
            else
                result = engine_.UnionShapes(t, v, o);
            break;
        case kMethodIntersect: result = engine_.IntersectShapes(t, v, o); break;
        case kMethodErase: result = engine_.EraseShapes(t, v, o); break;
        case kMethodSymDifference: result = engine_.SymDifferenceShapes(t, v, o); break;
        case kMethodSimplify: result = engine_.SimplifyShapes(t, o); break;
        // Returns before the counts are collected, because no engine operation ran.
        default: return kOverlayFailed;
        }
        // Added and not assigned, because a batch comes through here once per pair and the outcome
        // reports the sum.
        skipped_ += engine_.SkippedForErrors();
        damaged_ += engine_.SkippedForDamage();
        damage_ << engine_.DamageLines();
        return result;
    }

    int RunSingle()
    {
        // Dialog title and progress line for a method; %1 takes the target path and %2 the overlay
        // path.
        struct Wrapper {
            const char* title;
            const char* line;
        };
        Wrapper wrapper{};
        switch (job_.overlayMethod) {
        case kMethodMerge: wrapper = {"Shapeファイルの結合処理", "処理状況: %1 \n %2 結合処理中..."}; break;
        case kMethodDissolve: wrapper = {"Shapeファイルの融合処理", "処理状況: %1 \n %2 融合中..."}; break;
        case kMethodIntersect: wrapper = {"Shapeファイルの交差処理", "処理状況: %1 \n %2 交差処理中..."}; break;
        case kMethodErase: wrapper = {"Shapeファイルのイレース処理", "処理状況: %1 \n %2 イレース処理中..."}; break;
        case kMethodSymDifference: wrapper = {"非交差処理状況", "処理状況: %1 \n %2 非交差処理中..."}; break;
        case kMethodSimplify: wrapper = {"整形処理状況", "処理状況: %1 \n %2 整形処理中..."}; break;
        // An unknown method ends here, before the title, text or bar is touched.
        default: return kOverlayFailed;
        }
        Title(wrapper.title);
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" is not substituted again.
        reporter_.SetText(kJobLineId, QString::fromUtf8(wrapper.line).arg(Q(job_.targetPath), Q(job_.overlayPath)));
        reporter_.SetPos(kJobBarId, 50);
        // A dissolve alone keeps no overlay: the overlay text is not passed on.
        const bool alone = job_.overlayMethod == kMethodDissolve && job_.dissolveMode == 1;
        const int result = Operate(job_.targetPath, alone ? std::string() : job_.overlayPath, job_.resultPath);
        reporter_.SetPos(kJobBarId, 100);
        return result;
    }

    // Runs the method once per target file, with its partner when an overlay folder is given, and
    // writes each result to the same relative path below the result folder.
    int RunPathBatch()
    {
        const std::string log = job_.resultPath + "/" + kBatchLogName;
        std::error_code ec;
        // The log is opened for appending in the loop, so an earlier run's lines must go first.
        fs::remove(log, ec);
        Title("パス処理状況");
        const bool paired = job_.overlayKind == 1;
        std::vector<std::string> missing;
        std::vector<PathPair> pairs;
        if (paired) {
            pairs = PairByRelativePath(job_.targetPath, job_.targetFiles, job_.overlayPath, job_.overlayFiles, missing);
        } else {
            // Without an overlay folder each target gets an empty overlay, which Operate takes as
            // a dissolve of the target alone when that method is chosen.
            for (const std::string& t : job_.targetFiles)
                pairs.push_back({t, {}});
        }
        QStringList unpaired;
        for (const std::string& t : missing)
            unpaired << Q(t);
        // Targets without a partner are reported once in a single message; the batch then
        // continues with the pairs that were found.
        if (!unpaired.isEmpty()) {
            reporter_.Message(QStringLiteral("次の対象ファイルには同じパスのオーバーレイファイルがないため処理しません。\n") +
                                  unpaired.join('\n'),
                              QStringLiteral("ERROR MSG"), MB_OK | MB_ICONEXCLAMATION);
        }

        int result = kOverlayDone;
        const int count = static_cast<int>(pairs.size());
        for (int i = 0; i < count; ++i) {
            const PathPair& pair = pairs[static_cast<std::size_t>(i)];
            // With target folder "/in", target "/in/a/x.shp" and result folder "/out", the
            // relative part is "/a/x.shp" and o becomes "/out/a/x.shp".
            const std::string o = job_.resultPath + RelativePart(pair.target, job_.targetPath);
            const QString tn = Q(fs::path(pair.target).filename().string());
            if (paired) {
                // The numbers are filled in first and both names together last, so a percent sign
                // in a file name cannot take the place of a later argument.
                reporter_.SetText(kJobLineId, QString("処理状況: %1/%2 元データ %3 と %4 計算中...")
                                                  .arg(i + 1).arg(count).arg(tn, Q(fs::path(pair.overlay).filename().string())));
            } else {
                reporter_.SetText(kJobLineId, QString("処理状況: %1/%2 元データ %3 計算中...").arg(i + 1).arg(count).arg(tn));
            }
            reporter_.SetPos(kJobBarId, toolcommon::ProgressPercent(i + 1, count));
            // The relative path may lead through sub-folders that do not exist yet below the
            // result folder.
            fs::create_directories(fs::path(o).parent_path(), ec);
            // Clears the old set together with its side files, so that a former .prj or .cpg does
            // not end up describing the new result.
            DeleteResultFiles(o);
            {
                // The inner block closes the stream before the operation starts, so the log
                // already names the pair being worked on if the run ends there. Binary mode keeps
                // the written "\r\n" from being expanded again.
                std::ofstream out(log, std::ios::binary | std::ios::app);
                out << toolcommon::Utf8ToAnsi(pair.target) << "  " << toolcommon::Utf8ToAnsi(pair.overlay) << "  "
                    << toolcommon::Utf8ToAnsi(o) << "\r\n";
            }
            result = Operate(pair.target, pair.overlay, o);
            // A failure or a cancel ends the batch; results of the pairs before it stay in place.
            if (Cancelled() || result == kOverlayFailed)
                break;
        }
        reporter_.Message(QString("処理がおわりました。処理結果は管理ファイルに\n%1\n保存しました。").arg(Q(log)), {}, MB_OK);
        return Cancelled() ? kOverlayCancelled : result;
    }

    // What must agree before a further file may be appended to an output: shape type and the field
    // names in their order. Order matters because ClipByShape copies source column f into output
    // column f.
    struct Schema {
        int shapeType = 0;
        std::vector<std::string> fields;
        bool operator==(const Schema&) const = default;
    };

    static Schema SchemaOf(SHPHandle shp, DBFHandle dbf)
    {
        Schema schema;
        SHPGetInfo(shp, nullptr, &schema.shapeType, nullptr, nullptr);
        for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
            // One byte more than the longest name the library returns, for the terminating zero.
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
            schema.fields.emplace_back(name);
        }
        return schema;
    }

    // Once per target file and output: the same refusal is not repeated for every cell.
    void RefuseOnce(const std::string& key, const QString& text)
    {
        // insert() reports true only for a key not seen before. Callers choose the key: the target
        // alone, the output alone, or both joined by a newline when the refusal concerns that
        // combination.
        if (refused_.insert(key).second)
            reporter_.Message(text, QStringLiteral("エラーメセージ"), MB_OK | MB_ICONEXCLAMATION);
    }

    // Takes the mesh cells one after another and clips each target file by the current cell. Files
    // that share a cell therefore land in the same output set, the first one creating it and the
    // later ones appending.
    int RunMeshClip()
    {
        Title("クリップ状況");
        MeshCells mesh;
        const MeshCellsStart start = StartMeshCells(
            job_.overlayPath, job_.fieldName, reporter_,
            [](const MeshCells& cells, int m) { return toolcommon::FieldValueText(cells.table.get(), cells.field, m); },
            [this](const std::string& value) { return MeshOutputPath(job_.resultPath, value, job_.useMeshPath); },
            &mesh);
        // Declined is reported as a cancel and not as an error; any other start that is not Ready
        // counts as a failure.
        if (start != MeshCellsStart::Ready)
            return start == MeshCellsStart::Declined ? kOverlayCancelled : kOverlayFailed;
        // Must be set before the first ClipByShape call, which passes it on when it creates an
        // output table.
        cellTextEncoding_ = mesh.textEncoding;

        int result = kOverlayDone;
        std::error_code ec;
        toolcommon::SourceRecords cells(job_.overlayPath, mesh.mesh.get(), mesh.table.get());
        for (int m = 0; m < mesh.count; ++m) {
            platform::ShpObjectKeeper cell = cells.Read(m);
            fs::create_directories(fs::path(job_.resultPath), ec);
            const std::string& value = mesh.values[static_cast<std::size_t>(m)];
            const std::string& o = mesh.outputs[static_cast<std::size_t>(m)];
            ShowMeshCellProgress(reporter_, mesh, m, kJobLineId, kJobBarId);
            reporter_.SetText(kOperationLineId, {});
            reporter_.SetPos(kOperationBarId, 0);
            // A mesh record that does not read gives no cell and is passed over; the tally picks
            // it up from cells after the loop.
            if (cell) {
                for (const std::string& t : job_.targetFiles) {
                    ClipByShape(t, *cell, o, mesh.fieldType, value);
                    // The return value of ClipByShape is not looked at: a file that was refused
                    // does not keep the others from being clipped. Only a cancel or a failed write
                    // ends the cell.
                    if (Cancelled() || writeFailed_)
                        break;
                }
            }
            if (writeFailed_) {
                result = kOverlayFailed;
                break;
            }
            // Indexed only after the target files have been through, since records appended later
            // would be absent from the index. The output may not exist at all when no file reached
            // the cell.
            if (fs::exists(o, ec) && !toolcommon::QixExists(o))
                toolcommon::BuildQixIndex(o);
            if (Cancelled()) {
                result = kOverlayCancelled;
                break;
            }
        }
        // Reached on each way out of the loop, so unreadable mesh records are also reported after
        // a cancel or a failed write.
        clipDamage_.Add(cells);
        ShowGeosSummary();
        return result;
    }

    // Clips target t by one cell and appends the pieces to output o, with the source attributes
    // and, if wanted, the cell's value as a last column. The output is opened and closed within
    // each call, so nothing stays open between files.
    int ClipByShape(const std::string& t, const SHPObject& cell, const std::string& o, DBFFieldType valueType,
                    const std::string& value)
    {
        Title("Shapeファイルの連続交差処理");
        platform::ShpKeeper source(platform::OpenShape(t, "rb"));
        if (!source) {
            RefuseOnce(t, QString("%1 を開けません。").arg(Q(t)));
            return kOverlayFailed;
        }
        int records = 0;
        int shapeType = 0;
        double lo[4] = {}, hi[4] = {};
        SHPGetInfo(source.get(), &records, &shapeType, lo, hi);
        // Boxes that lie apart end the call before any output is created. The comparisons are
        // strict, so a file reaching to x = 10 still goes on with a cell starting at x = 10.
        if (cell.dfXMin > hi[0] || lo[0] > cell.dfXMax || cell.dfYMin > hi[1] || lo[1] > cell.dfYMax)
            return kOverlayDone;
        const double tolerance = toolcommon::WorkingTolerance(lo[0], lo[1], hi[0], hi[1]);
        toolcommon::MakeOutputFolder(o);
        // Used only when the value field is an integer; a string field is written from valueText.
        const int wholeValue = std::atoi(value.c_str());

        platform::DbfKeeper sourceTable(DBFOpen(t.c_str(), "rb"));
        if (!sourceTable) {
            RefuseOnce(t, QString("%1 を開けません。").arg(Q(t)));
            return kOverlayFailed;
        }
        toolcommon::SourceRecords sourceRecords(t, source.get(), sourceTable.get());
        // Reached through its index, which leaves out what does not read;
        // once per file, as the tally keeps what it found for every cell.
        if (checkedWhole_.insert(t).second)
            sourceRecords.CheckAll();
        const int n = DBFGetFieldCount(sourceTable.get());
        // The cell's value gets a column only for string and integer fields; for other types the
        // output has just the source's fields.
        const bool withValue = !job_.fieldName.empty() && (valueType == FTString || valueType == FTInteger);

        toolcommon::CheckedShapeSet output;
        Schema schema = SchemaOf(source.get(), sourceTable.get());
        // An output found in made_ was created by this run and may be appended to. One missing
        // there is created, unless files of that name already exist on disk.
        const auto made = made_.find(o);
        if (made == made_.end()) {
            std::error_code ec;
            // A set that exists without being in made_ was not built by this run, and appending
            // would mix its records with new ones.
            if (toolcommon::AnyShapeSetFileExists(o)) {
                RefuseOnce(t + "\n" + o, QString("%1 はこの処理で作成したファイルではないため追加しません。").arg(Q(o)));
                return kOverlayFailed;
            }
            const bool created = output.CreateCellResult(o, shapeType, sourceTable.get(), cellTextEncoding_,
                                                         withValue ? job_.fieldName : std::string(),
                                                         valueType == FTString);
            if (!created) {
                RefuseOnce(o, QString("%1 を作成できません。\n%2").arg(Q(o), toolcommon::WriteFailureCause(o)));
                return kOverlayFailed;
            }
            // Swaps the last three characters, "a.shp" to "a.prj". The projection comes from the
            // first file that creates the output; files appended later do not replace it.
            const std::string prj = t.substr(0, t.size() - 3) + "prj";
            if (fs::exists(prj, ec))
                fs::copy_file(prj, o.substr(0, o.size() - 3) + "prj", fs::copy_options::overwrite_existing, ec);
            // Keeps the schema of the source, without the added value column, so that later source
            // files can be compared with it directly.
            made_[o] = schema;
        } else {
            if (!(made->second == schema)) {
                RefuseOnce(t + "\n" + o, QString("%1 は %2 とShapeタイプまたはフィールドが異なるため追加しません。")
                                             .arg(Q(t), Q(o)));
                return kOverlayFailed;
            }
            if (!output.Open(o)) {
                RefuseOnce(o, QString("%1 を開けません。").arg(Q(o)));
                return kOverlayFailed;
            }
        }
        // New rows start behind those of earlier files: with 12 records already present, the first
        // one written here is number 12.
        int next = DBFGetRecordCount(output.Table());
        // The value is the same for each row of this call, so it is converted once, into the
        // encoding of the output table.
        const std::string valueText = toolcommon::TableText(platform::DbfTextEncoding(output.Table()), value, 25);

        toolcommon::GeosSession& geos = engine_.Geos();
        GEOSContextHandle_t context = geos.Handle();
        toolcommon::GeosErrorContext& errorContext = geos.Context();
        // The context tells the session's error records which files and which record they belong
        // to. Record number and stage stay -1 until a record is being clipped.
        errorContext.sourcePath = t;
        errorContext.secondPath = o;
        errorContext.shape = output.Shape();
        errorContext.table = output.Table();
        errorContext.shapeNumber = -1;
        errorContext.stage = -1;

        platform::QixKeeper tree;
        std::vector<int> candidates;
        // The index narrows the file to records near the cell's box; whether one really meets the
        // cell is decided by GEOSIntersects_r below.
        if (toolcommon::OpenOrBuildQixTree(tree, t))
            candidates = toolcommon::SearchQixTree(tree.get(), cell.dfXMin, cell.dfYMin, cell.dfXMax, cell.dfYMax);

        int result = kOverlayDone;
        int lastPercent = -1;
        const int total = static_cast<int>(candidates.size());
        // The cell polygon is built only if there is something to clip. The loop condition also
        // tests clip, so a polygon that could not be built leaves the loop unentered.
        toolcommon::GeosGeometryKeeper clip =
            total > 0 ? toolcommon::BuildGeosPolygons(context, cell) : platform::KeepGeometry(context, nullptr);
        // p counts from 1 for the progress text, while c is the record number in the source file.
        for (int p = 1; clip && p <= total; ++p) {
            const int c = candidates[static_cast<std::size_t>(p - 1)];
            const int errorsBefore = geos.ErrorCount();
            toolcommon::GeosGeometryKeeper g = platform::KeepGeometry(context, nullptr);
            if (platform::ShpObjectKeeper record = sourceRecords.Read(c)) {
                // Puts the rings into the winding order the Shape format prescribes before the
                // geometry is built from them.
                SHPRewindObject(source.get(), record.get());
                g = toolcommon::BuildGeosShape(context, *record, shapeType);
                // The suffix in the key keeps this message apart from the refusal to open the same
                // file, which uses the bare path.
                if (shapeType != SHPT_POLYGON && shapeType != SHPT_ARC && shapeType != SHPT_POINT)
                    RefuseOnce(t + "\ntype", QString("%1 番目のオブジェクトタイプ %2 はサポットしません。").arg(p).arg(shapeType));
            }
            // The GEOS predicate answers 1 for true, 0 for false and 2 for an exception, so a
            // plain truth test would take an error for a hit.
            if (g && GEOSIntersects_r(context, clip.get(), g.get()) == 1) {
                errorContext.shapeNumber = c;
                // The stage marks the step an error arises in: 0 intersection, 1 repair and
                // simplification, 2 writing the shape, 3 writing the attributes.
                errorContext.stage = 0;
                toolcommon::GeosGeometryKeeper x = geos.Keep(GEOSIntersection_r(context, g.get(), clip.get()));
                errorContext.stage = 1;
                // Ownership of x passes into the repair step; an empty x is handed on as an empty
                // y and nothing is written.
                toolcommon::GeosGeometryKeeper y =
                    x ? toolcommon::RepairAndSimplify(context, std::move(x), tolerance, 2) : std::move(x);
                if (y) {
                    errorContext.stage = 2;
                    const int written = toolcommon::WriteGeosGeometry(context, output.Shape(), y.get());
                    errorContext.stage = 3;
                    // One source record can yield several shapes, and each gets its own row. If 3
                    // are written from next = 12, rows 12, 13 and 14 repeat the attributes of
                    // record c.
                    for (int k = 0; k < written; ++k, ++next) {
                        for (int f = 0; f < n; ++f)
                            toolcommon::CopyFieldValue(sourceTable.get(), c, f, output.Table(), next, f);
                        // The source's fields take columns 0 to n - 1, so the value column is
                        // number n.
                        if (withValue && valueType == FTString)
                            DBFWriteStringAttribute(output.Table(), next, n, valueText.c_str());
                        else if (withValue)
                            DBFWriteIntegerAttribute(output.Table(), next, n, wholeValue);
                    }
                }
            }
            // Compares the error count from before the record, so several GEOS errors on one
            // record add just one to skipped_.
            if (geos.ErrorCount() != errorsBefore)
                ++skipped_;
            const int percent = toolcommon::ProgressPercent(p, total);
            // The bar and text are refreshed only when the whole percent grows, which spares the
            // dialog an update per record. Starting at -1 lets 0 percent through.
            if (percent > lastPercent) {
                lastPercent = percent;
                reporter_.SetPos(kOperationBarId, percent);
                reporter_.SetText(kOperationLineId, QString(" %1から%2へ\n %3/%4/%5 %6% 作成...")
                                                        .arg(Q(t), Q(o)).arg(p).arg(c).arg(total).arg(percent));
            }
            // Tested for each candidate, so a cancel does not wait for the end of a large file.
            if (Cancelled()) {
                result = kOverlayCancelled;
                break;
            }
            // Further records are pointless once the output has failed; Close below settles what
            // is returned.
            if (output.Failed())
                break;
        }
        // The context outlives this call but the output's handles do not, so they are cleared
        // before Close.
        errorContext.shape = nullptr;
        errorContext.table = nullptr;
        clipDamage_.Add(sourceRecords);
        if (!output.Close()) {
            // A cell's set cut short by a full disk would read as a smaller result.
            const QString cause = toolcommon::WriteFailureCause(o);
            // The cause is taken before the deletion, while the disk is still as the failure left
            // it. The whole set goes, including records that earlier files added for this cell.
            DeleteResultFiles(o);
            reporter_.Message(QString("%1 を書き込めません。処理中止になります。\n%2").arg(Q(o), cause),
                              QStringLiteral("エラーメセージ"), MB_OK | MB_ICONEXCLAMATION);
            // Tells RunMeshClip to stop the remaining files and cells as well.
            writeFailed_ = true;
            return kOverlayFailed;
        }
        return result;
    }

    // Shown after a mesh clip only; the other branches pass the count on through the outcome.
    void ShowGeosSummary()
    {
        if (skipped_ == 0)
            return;
        QString text = QString("GEOSLibエラーのため %1 件のオブジェクトを書き出しませんでした。").arg(skipped_);
        for (const toolcommon::GeosErrorRecord& error : engine_.Geos().FirstErrors()) {
            text += QString("\n%1 (%2 → %3, %4)").arg(Q(error.message), Q(error.sourcePath), Q(error.secondPath))
                        .arg(error.shapeNumber);
        }
        reporter_.Message(text, {}, MB_OK | MB_ICONEXCLAMATION);
    }

    // The job, reporter and title handler are held by reference and must outlive the Runner.
    const OverlayJob& job_;
    toolcommon::JobReporter& reporter_;
    const TitleHandler& title_;
    OverlayEngine engine_;
    int skipped_ = 0;
    int damaged_ = 0;
    QStringList damage_;
    // Records of the clipped files and the mesh that did not read, by file:
    // each once, however many cells asked for it.
    toolcommon::SkippedRecordTally clipDamage_;
    // Target files whose full record check has already run, so that it is not repeated for each
    // cell.
    std::set<std::string> checkedWhole_;
    // Outputs created in this run, by path, with the schema of the file that created each.
    std::map<std::string, Schema> made_;
    std::set<std::string> refused_;
    bool writeFailed_ = false;
    // A default until RunMeshClip replaces it with the encoding of the mesh table's text.
    platform::DbfEncoding cellTextEncoding_ = platform::DbfEncoding::Cp932;
};

} // namespace

std::vector<std::string> CollectShapeFiles(const std::string& folder)
{
    std::vector<std::string> files;
    Walk(fs::path(folder), files, false);
    return files;
}

// Stops walking at the first hit, which is the same file that would head the complete list.
std::string FindFirstShapeFile(const std::string& folder)
{
    std::vector<std::string> files;
    Walk(fs::path(folder), files, true);
    return files.empty() ? std::string() : files.front();
}

// Cuts by length alone and does not check that path starts with folder, so the caller must pass a
// path from below it. From "/in/a.shp" and "/in" it returns "/a.shp"; a path no longer than the
// folder gives an empty string.
std::string RelativePart(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() ? path.substr(folder.size()) : std::string();
}

// Overlays are looked up by relative path with an exact, case-sensitive comparison. Targets
// "/t/a.shp" and "/t/b.shp" with the single overlay "/v/a.shp" give one pair and leave "/t/b.shp"
// unpaired. Overlays without a target are ignored.
std::vector<PathPair> PairByRelativePath(const std::string& targetFolder, const std::vector<std::string>& targets,
                                         const std::string& overlayFolder, const std::vector<std::string>& overlays,
                                         std::vector<std::string>& unpaired)
{
    std::map<std::string, std::string> byPath;
    for (const std::string& v : overlays)
        byPath[RelativePart(v, overlayFolder)] = v;
    std::vector<PathPair> pairs;
    for (const std::string& t : targets) {
        const auto found = byPath.find(RelativePart(t, targetFolder));
        if (found == byPath.end())
            unpaired.push_back(t);
        else
            pairs.push_back({t, found->second});
    }
    return pairs;
}

std::string MeshOutputPath(const std::string& resultFolder, const std::string& value, bool useMeshPath)
{
    std::string sub = value;
    // Value "533945" with result folder "/out" becomes "/out/5339/533945.shp".
    if (useMeshPath && value.size() == 6)
        sub = value.substr(0, 4) + "/" + value;
    else if (useMeshPath && value.size() == 8)
        sub = value.substr(0, 4) + "/" + value.substr(0, 6) + "/" + value;
    return resultFolder + "/" + sub + ".shp";
}

void DeleteResultFiles(const std::string& resultPath)
{
    toolcommon::DeleteShapeFileSet(resultPath);
    std::error_code ec;
    // The stem keeps its dot, so "x.shp" gives "x." and then "x.cpg". A path under three
    // characters gives an empty stem instead of letting the unsigned size wrap around.
    const std::string stem = resultPath.substr(0, resultPath.size() >= 3 ? resultPath.size() - 3 : 0);
    // Both spellings are tried because names differ by case on some file systems; with the
    // error_code a missing file is no problem.
    fs::remove(stem + "cpg", ec);
    fs::remove(stem + "CPG", ec);
}

// The order of the tests decides the text: a cancel wins over the result, and a refusal is told
// apart from a general failure. A finished run with skipped = 2 and damaged = 0 gets the warning
// plus one line naming 2 objects.
QString OverlayEndMessage(const OverlayOutcome& outcome, int runState)
{
    if (runState == toolcommon::kRunStateCancel || outcome.result == kOverlayCancelled)
        return QStringLiteral("ユーザーキャンセルしました");
    if (outcome.result == kOverlayRefused)
        return QStringLiteral("変換できませんでした。対象とオーバーレイのShapeタイプがこの計算方法に合いません。");
    if (outcome.result != kOverlayDone)
        return QStringLiteral("変換できませんでした。処理中にエラーが発生しました。");
    if (outcome.damaged == 0 && outcome.skipped == 0)
        return QStringLiteral("変換が終わりました");
    QString text = QStringLiteral("変換を終えましたが、書き出していないオブジェクトがあります。");
    if (outcome.skipped > 0)
        text += QStringLiteral("\nGEOSLibエラーのため %1 件のオブジェクトを書き出しませんでした。").arg(outcome.skipped);
    if (outcome.damaged > 0)
        text += QStringLiteral("\n元ファイルの読めないレコードを書き出していません。");
    for (const QString& line : outcome.damage)
        text += '\n' + line;
    return text;
}

OverlayOutcome RunOverlayJob(const OverlayJob& job, toolcommon::JobReporter& reporter, const TitleHandler& title)
{
    return Runner(job, reporter, title).Run();
}

} // namespace geometry

// The mesh grid of a background layer saved as a polygon Shape set.
#include "viewer/layer/image_obj.h"

#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "platform/system/handles.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/mesh_shape_writer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Saves grids of rectangles as polygon Shape files through MeshShapeWriter. Two of the writers
// cover the layer's own meshes, for the whole grid or for the part in view; they call SelectMesh
// for each key before they read MeshLeft, MeshTop, MeshRight and MeshBottom, so that order must
// stay and the layer's selected mesh changes on the way. The third covers 10 km cells, whose keys
// are formatted and parsed here. Writing stops at the first failure, and the user is told how it
// ended.
constexpr double kCell10km = 10000.0;
// A firm limit for the whole grid of a layer, but only the point at which the 10 km writer asks
// whether to go on.
constexpr std::int64_t kMaxMeshes = 100000;

bool IsJapaneseDatum(const std::string& datum)
{
    return datum == "JGD2011" || datum == "JGD2000" || datum == "Tokyo";
}

bool IsImageFileLayer(int index)
{
    return index == 211 || index == 212 || index == 213;
}

void RefuseImageFileLayer()
{
    platform::AfxMessageBox(QStringLiteral("ユーザー定義の画像ファイルは対応しません。"));
}

void RefuseJapaneseDatum()
{
    platform::AfxMessageBox(QStringLiteral("付属MeshuFileディレクトリ参照ください"));
}

void ShowCompleted()
{
    platform::MessageBox(QStringLiteral("作成が完了しました"), QStringLiteral("作成状況"), MB_OK);
}

std::string MeshKey(int column, int row)
{
    return std::to_string(column) + "_" + std::to_string(row);
}

// Column and row of a "column_row" key. A key may carry more after a
// further "_" (the server zoom of some layers), as SelectMesh reads it.
bool ParseMeshKey(const std::string& key, int* column, int* row)
{
    // A key needs something on both sides of the first bar. When the row part turns out bad,
    // *column may already have been set, so the outputs count only if the result is true.
    const std::size_t bar = key.find('_');
    if (bar == std::string::npos || bar == 0 || bar + 1 >= key.size())
        return false;
    try {
        std::size_t used = 0;
        *column = std::stoi(key.substr(0, bar), &used);
        // stoi stops at the first character that is no digit, so without this check a column of
        // 12a would pass as 12.
        if (used != bar)
            return false;
        // In 5_7_14 the row ends at the second bar: column 5, row 7, and the rest is ignored.
        const std::size_t end = key.find('_', bar + 1);
        const std::string tail = key.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
        *row = std::stoi(tail, &used);
        return used == tail.size();
    } catch (const std::exception&) {
        // stoi throws both for text without a number and for a number too large for an int; either
        // makes the key invalid.
        return false;
    }
}

void ShowWriteFailure(const std::string& path)
{
    platform::AfxMessageBox(QStringLiteral("「%1」を作成できませんでした。").arg(QString::fromStdString(path)));
}

// Index of the 10 km cell holding v: negative cells count from -1 westwards
// and southwards.
int Cell10kmIndex(double v)
{
    // The negative side rounds away from zero, so 15000 lies in cell 1, -5 and -10000 in cell -1,
    // and -10001 in cell -2. Plain truncation would put the cells on both sides of 0 under one
    // index.
    if (v >= 0)
        return static_cast<int>(std::trunc(v / kCell10km));
    return -static_cast<int>(std::ceil(-v / kCell10km));
}

// The letter carries the sign and the digits are padded to four: 12 gives p0012 and -3 gives
// m0003. A longer number is not cut, which is why the parser accepts more than four digits.
std::string Cell10kmPart(int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%s%04d", index < 0 ? "m" : "p", index < 0 ? -index : index);
    return text;
}

// "p"/"m" followed by digits at *at; the signed index.
bool ParseCell10kmPart(const std::string& key, std::size_t* at, int* index)
{
    if (*at >= key.size() || (key[*at] != 'p' && key[*at] != 'm'))
        return false;
    const bool negative = key[*at] == 'm';
    std::size_t end = *at + 1;
    while (end < key.size() && key[end] >= '0' && key[end] <= '9')
        ++end;
    // At least one digit is required, and at most nine, so that stoi cannot run out of an int's
    // range.
    if (end == *at + 1 || end - *at - 1 > 9)
        return false;
    const int value = std::stoi(key.substr(*at + 1, end - *at - 1));
    *index = negative ? -value : value;
    *at = end;
    return true;
}

} // namespace

std::string CImageObj::FormatMesh10kmKey(double x, double y)
{
    return Cell10kmPart(Cell10kmIndex(x)) + Cell10kmPart(Cell10kmIndex(y));
}

// Takes back what FormatMesh10kmKey makes: x = 15000, y = -5 has the key p0001m0001, which gives
// left 10000, right 20000, bottom -10000 and top 0. Text after the second part makes the key
// invalid, and the outputs are then untouched.
BOOL CImageObj::ParseMesh10kmKey(const std::string& key, double* left, double* top, double* right,
                                 double* bottom)
{
    std::size_t at = 0;
    int ix = 0, iy = 0;
    if (!ParseCell10kmPart(key, &at, &ix) || !ParseCell10kmPart(key, &at, &iy) || at != key.size())
        return FALSE;
    *left = ix * kCell10km;
    *right = *left + kCell10km;
    *bottom = iy * kCell10km;
    *top = *bottom + kCell10km;
    return TRUE;
}

void CImageObj::WriteAllMeshShape()
{
    if (IsJapaneseDatum(DatumName)) {
        RefuseJapaneseDatum();
        return;
    }
    if (IsImageFileLayer(Index)) {
        RefuseImageFileLayer();
        return;
    }
    if (static_cast<std::int64_t>(MaxRow - MinRow) * (MaxCol - MinCol) > kMaxMeshes) {
        platform::AfxMessageBox(QStringLiteral(
            "メッシュ数が10万個より多く、Shapeファイルへ格納できません、表示範囲メッシュの作成を薦めます。"));
        return;
    }
    const std::string path =
        ChooseShapeFile(AttachedView, LastFolderName(SavePath) + std::to_string(ZoomLevel) + ".shp");
    if (path.empty())
        return;
    // A .qix spatial index left from an earlier set of the same name would not match the new
    // records. The result is ignored because there may be no such file.
    std::remove(MakeQixPath(path).c_str());

    MeshShapeWriter writer(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = writer.Begin();
    for (int row = MinRow; written && row <= MaxRow; ++row) {
        for (int column = MinCol; written && column <= MaxCol; ++column) {
            const std::string key = MeshKey(column, row);
            SelectMesh(key);
            // The record number, not a number made of column and row: a grid
            // numbered from the origin has negative columns and rows.
            written = writer.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, key, writer.Count());
        }
    }
    // After a failed Begin or Add the || skips Finish, and the failure is reported once.
    if (!written || !writer.Finish()) {
        ShowWriteFailure(path);
        return;
    }
    ShowCompleted();
}

void CImageObj::WriteViewMeshShape()
{
    if (IsImageFileLayer(Index)) {
        RefuseImageFileLayer();
        return;
    }
    const std::string path =
        ChooseShapeFile(AttachedView, LastFolderName(SavePath) + std::to_string(ZoomLevel) + ".shp");
    if (path.empty())
        return;
    std::remove(MakeQixPath(path).c_str());

    double left = 0, top = 0, right = 0, bottom = 0;
    if (AttachedView)
        AttachedView->GetWorldRect(&left, &top, &right, &bottom);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // The view is tested first, so the zero rectangle set above is never turned into keys.
    if (!AttachedView || !ParseMeshKey(GetMeshKeyAt(left, top), &c1, &r1)
        || !ParseMeshKey(GetMeshKeyAt(right, bottom), &c2, &r2)) {
        platform::AfxMessageBox(QStringLiteral("表示範囲のメッシュが求められません。"));
        return;
    }
    // Sorted because the corners' keys need not come in rising order; rows may count up or down
    // the map.
    const int firstColumn = std::min(c1, c2), lastColumn = std::max(c1, c2);
    const int firstRow = std::min(r1, r2), lastRow = std::max(r1, r2);
    const int columns = MaxCol + 1;

    MeshShapeWriter writer(path, FieldOrder::CodeThenNumber, "MeshNo");
    bool written = writer.Begin();
    for (int row = firstRow; written && row <= lastRow; ++row) {
        for (int column = firstColumn; written && column <= lastColumn; ++column) {
            const std::string key = MeshKey(column, row);
            SelectMesh(key);
            // Across the date line the polygon stays where the map shows it
            // and the attribute names the tile that is really there.
            std::string code = key;
            if ((column < MinCol || column > MaxCol) && columns > 0) {
                const int offset = column - MinCol;
                // Integer division truncates towards zero, so the negative side is rounded down by
                // hand. With MinCol 0 and MaxCol 15, column 17 has wraps 1 and becomes 1, while
                // column -1 has wraps -1 and becomes 15.
                const int wraps = offset >= 0 ? offset / columns : -((-offset + columns - 1) / columns);
                // Rows do not wrap, so they are held inside the grid. The inner max keeps the
                // upper bound from falling below the lower one, which std::clamp requires.
                code = MeshKey(column - wraps * columns, std::clamp(row, MinRow, std::max(MinRow, MaxRow)));
            }
            written = writer.Add(MeshLeft, MeshTop, MeshRight, MeshBottom, code, writer.Count());
        }
    }
    if (!written || !writer.Finish()) {
        ShowWriteFailure(path);
        return;
    }
    ShowCompleted();
}

void CImageObj::WriteMesh10kmShape()
{
    if (IsJapaneseDatum(DatumName)) {
        RefuseJapaneseDatum();
        return;
    }
    if (IsImageFileLayer(Index)) {
        RefuseImageFileLayer();
        return;
    }
    // Two opposite corners in degrees, longitude in x and latitude in y; the calls below replace
    // them with the layer's projected coordinates.
    double x1 = 122.0, y1 = 20.0, x2 = 154.0, y2 = 46.0;
    if (!LonLatToProj(Proj4.c_str(), &x1, &y1) || !LonLatToProj(Proj4.c_str(), &x2, &y2)) {
        platform::AfxMessageBox(QStringLiteral("レイヤの座標系へ変換できません。"));
        return;
    }
    const int fromX = std::min(Cell10kmIndex(x1), Cell10kmIndex(x2));
    const int toX = std::max(Cell10kmIndex(x1), Cell10kmIndex(x2));
    const int fromY = std::min(Cell10kmIndex(y1), Cell10kmIndex(y2));
    const int toY = std::max(Cell10kmIndex(y1), Cell10kmIndex(y2));
    // Both ends belong to the range, so cells -3 to 2 are 6 columns. The cast makes the product 64
    // bits wide, so a huge grid reaches the question below instead of overflowing.
    const std::int64_t count = static_cast<std::int64_t>(toX - fromX + 1) * (toY - fromY + 1);
    if (count > kMaxMeshes) {
        const int answer = platform::MessageBox(
            QStringLiteral("作成メッシュ数は%1 個。\nファイル作成時間がかがり、エラー発生の可能性もあります。\n続いて作成しますか。")
                .arg(count),
            QStringLiteral("メッシュファイル作成"), MB_OKCANCEL);
        if (answer != IDOK)
            return;
    }
    const std::string path = ChooseShapeFile(AttachedView, LastFolderName(SavePath) + "10km.shp");
    if (path.empty())
        return;
    std::remove(MakeQixPath(path).c_str());

    MeshShapeWriter writer(path, FieldOrder::NumberThenCode, "MeshID");
    bool written = writer.Begin();
    for (int iy = fromY; written && iy <= toY; ++iy) {
        for (int ix = fromX; written && ix <= toX; ++ix) {
            const std::string key = Cell10kmPart(ix) + Cell10kmPart(iy);
            double left = 0, top = 0, right = 0, bottom = 0;
            // The edges are taken from the key itself, so the polygon and its attribute cannot
            // disagree.
            ParseMesh10kmKey(key, &left, &top, &right, &bottom);
            // Passes one more than Count, where the other two writers pass Count itself.
            written = writer.Add(left, top, right, bottom, key, writer.Count() + 1);
        }
    }
    if (!written || !writer.Finish()) {
        ShowWriteFailure(path);
        return;
    }
    ShowCompleted();
}

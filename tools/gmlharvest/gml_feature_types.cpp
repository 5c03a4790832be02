/*
 * Holds the fixed table that gives each member its shape kind, its filter, the markers to look for
 * and the columns of its set. Fields and markers are small constants, many of them grouped into
 * shared lists, and BuildMembers combines them into one row per member. A marker and a column
 * belong together through their GmlValue, not through their position in the lists. The rows must
 * stand in the order of the GmlMember enumerators, because GmlMemberDefinition uses the enumerator
 * as an index.
 */
#include "tools/gmlharvest/gml_feature_types.h"

#include <stdexcept>

namespace gmlharvest {
namespace {

using R = GmlReading;
using V = GmlValue;

const GmlField kNo {V::No, "NO", 'N', 10, 0, R::Integer, 0};
// Ids and dates are read as Copied, the descriptive texts as Converted.
const GmlField kId {V::Id, "ID", 'C', 30, 0, R::Copied, 0};
const GmlField kFid {V::Fid, "FID", 'C', 30, 0, R::Copied, 0};
// This name takes exactly 10 bytes in CP932, the most a dBASE field name can hold, so a longer one
// would not fit.
const GmlField kAdmCode {V::AdmCode, "行政コード", 'N', 10, 0, R::Integer, -1};
const GmlField kType {V::Type, "種別", 'C', 30, 0, R::Converted, 0};
const GmlField kName {V::Name, "名称", 'C', 50, 0, R::Converted, 0};
const GmlField kOrgGILvl {V::OrgGILvl, "元データ", 'N', 10, 0, R::Integer, -9999};
// Same value and column name as kOrgGILvl, but as text; only GCP uses it, so the two must not be
// swapped in a schema.
const GmlField kOrgGILvlText {V::OrgGILvl, "元データ", 'C', 10, 0, R::Converted, 0};
const GmlField kVis {V::Vis, "表示", 'C', 10, 0, R::Converted, 0};
// One value, V::Alti, has three column forms: whole numbers for the contours, one decimal for
// ElevPt and four for GCP.
const GmlField kAltiInteger {V::Alti, "標高", 'N', 10, 0, R::Integer, -9999};
const GmlField kAltiElevPt {V::Alti, "標高", 'N', 11, 1, R::Decimal, -9999.0};
// The width counts sign and point: -9999.0 with four decimals is -9999.0000, which fills all 10
// characters.
const GmlField kAltiGcp {V::Alti, "標高", 'N', 10, 4, R::Decimal, -9999.0};
const GmlField kAdmOffice {V::AdmOffice, "管理者", 'C', 30, 0, R::Converted, 0};
const GmlField kGcpClass {V::GcpClass, "等級種別", 'C', 30, 0, R::Converted, 0};
const GmlField kPointName {V::PointName, "点名称", 'C', 30, 0, R::Converted, 0};
const GmlField kB {V::B, "B", 'N', 10, 4, R::Decimal, -9999.0};
const GmlField kL {V::L, "L", 'N', 10, 4, R::Decimal, -9999.0};
const GmlField kAltiAcc {V::AltiAcc, "精度桁数", 'N', 10, 0, R::Integer, -9};
const GmlField kLfSpanFr {V::LfSpanFr, "登録日", 'C', 20, 0, R::Copied, 0};
const GmlField kDevDate {V::DevDate, "更新日", 'C', 20, 0, R::Copied, 0};
const GmlField kSbaNo {V::SbaNo, "街区符号", 'C', 20, 0, R::Converted, 0};

const GmlMarker mOrgGILvl {"<orgGILvl>", "<orgGILvl>", "</orgGILvl>", V::OrgGILvl};
const GmlMarker mVis {"<vis>", "<vis>", "</vis>", V::Vis};
const GmlMarker mType {"<type>", "<type>", "</type>", V::Type};
const GmlMarker mName {"<name>", "<name>", "</name>", V::Name};
// Matches the same element as mName but delivers PointName, so that GCP fills 点名称 instead of 名称.
const GmlMarker mPointName {"<name>", "<name>", "</name>", V::PointName};
const GmlMarker mAdmCode {"<admCode>", "<admCode>", "</admCode>", V::AdmCode};
const GmlMarker mAdmOffice {"<admOffice>", "<admOffice>", "</admOffice>", V::AdmOffice};
const GmlMarker mAlti {"<alti>", "<alti>", "</alti>", V::Alti};
const GmlMarker mGcpClass {"<gcpClass>", "<gcpClass>", "</gcpClass>", V::GcpClass};
const GmlMarker mB {"<B>", "<B>", "</B>", V::B};
const GmlMarker mL {"<L>", "<L>", "</L>", V::L};
const GmlMarker mAltiAcc {"<altiAcc>", "<altiAcc>", "</altiAcc>", V::AltiAcc};
// The dates stand on the line of their element's start tag.
const GmlMarker mLfSpanFr {"<lfSpanFr gml:id=\"", "<gml:timePosition>", "</gml:timePosition>", V::LfSpanFr};
// Both dates sit in a gml:timePosition element, so only the first string, the enclosing element,
// tells them apart. For the other markers the first two strings are equal.
const GmlMarker mDevDate {"<devDate gml:id=\"", "<gml:timePosition>", "</gml:timePosition>", V::DevDate};
const GmlMarker mSbaNo {"<sbaNo>", "<sbaNo>", "</sbaNo>", V::SbaNo};

// A set that lacks a column of its member's schema is refused, so a column added to a shared list
// stops appends to the existing sets of every member using it.
const std::vector<GmlField> kPlainSchema {kNo, kId, kFid, kType, kOrgGILvl};
const std::vector<GmlField> kShownSchema {kNo, kId, kFid, kType, kOrgGILvl, kVis};
const std::vector<GmlField> kAreaSchema {kNo, kId, kFid, kAdmCode, kType, kName, kOrgGILvl, kVis};
const std::vector<GmlField> kContourSchema {kNo, kId, kFid, kAltiInteger, kType, kOrgGILvl};

const std::vector<GmlMarker> kAreaMarkers {mOrgGILvl, mVis, mType, mName, mAdmCode};
const std::vector<GmlMarker> kShownMarkers {mType, mOrgGILvl, mVis};
const std::vector<GmlMarker> kPlainMarkers {mType, mOrgGILvl};
// The order differs from kContourSchema, where 標高 comes before 種別; this is harmless as the
// GmlValue makes the link.
const std::vector<GmlMarker> kContourMarkers {mType, mOrgGILvl, mAlti};

std::vector<GmlMemberInfo> BuildMembers()
{
    using M = GmlMember;
    using K = GmlShapeKind;
    using F = GmlFilter;
    // In each row every column except NO, ID and FID has a marker with the same GmlValue, and
    // every marker has its column; keep both lists in step. Where the two names differ, several
    // members draw on one element: RailCL feeds three sets, told apart by filter, and none of
    // these filters is for a hidden ropeway. Cntr100 likewise takes a part of what Cntr takes
    // whole.
    return {
        {M::GCP, "GCP", "GCP", K::Point, F::Always,
         {mOrgGILvl, mVis, mType, mGcpClass, mPointName, mB, mL, mAlti, mAltiAcc},
         {kNo, kId, kFid, kType, kGcpClass, kPointName, kB, kL, kAltiGcp, kAltiAcc, kOrgGILvlText, kVis}},
        {M::Cstline, "Cstline", "Cstline", K::Arc, F::Always, kPlainMarkers, kPlainSchema},
        {M::AdmArea, "AdmArea", "AdmArea", K::Polygon, F::NotHidden, kAreaMarkers, kAreaSchema},
        {M::AdmBdry, "AdmBdry", "AdmBdry", K::Arc, F::NotHidden, {mOrgGILvl, mVis, mType}, kShownSchema},
        {M::AdmPt, "AdmPt", "AdmPt", K::Point, F::NotHidden, kAreaMarkers, kAreaSchema},
        {M::RdEdg, "RdEdg", "RdEdg", K::Arc, F::NotHidden, kShownMarkers, kShownSchema},
        {M::RdEdgB, "RdEdgB", "RdEdg", K::Arc, F::Hidden, kShownMarkers, kShownSchema},
        {M::RdCompt, "RdCompt", "RdCompt", K::Arc, F::NotHidden, {mType, mAdmOffice, mOrgGILvl, mVis},
         {kNo, kId, kFid, kType, kAdmOffice, kOrgGILvl, kVis}},
        {M::RailCL, "RailCL", "RailCL", K::Arc, F::ShownNotRopeway, kShownMarkers, kShownSchema},
        {M::RailCLB, "RailCLB", "RailCL", K::Arc, F::HiddenNotRopeway, kShownMarkers, kShownSchema},
        {M::SakuDou, "SakuDou", "RailCL", K::Arc, F::ShownRopeway, kShownMarkers, kShownSchema},
        {M::Cntr, "Cntr", "Cntr", K::Arc, F::Always, kContourMarkers, kContourSchema},
        {M::Cntr100, "Cntr100", "Cntr", K::Arc, F::Hundreds, kContourMarkers, kContourSchema},
        {M::ElevPt, "ElevPt", "ElevPt", K::Point, F::NotHidden, {mType, mOrgGILvl, mVis, mAlti},
         {kNo, kId, kFid, kAltiElevPt, kType, kOrgGILvl, kVis}},
        {M::WA, "WA", "WA", K::Polygon, F::Always, kPlainMarkers, kPlainSchema},
        {M::WL, "WL", "WL", K::Arc, F::Always, kPlainMarkers, kPlainSchema},
        {M::WStrA, "WStrA", "WStrA", K::Polygon, F::NotHidden, kShownMarkers, kShownSchema},
        {M::WStrL, "WStrL", "WStrL", K::Arc, F::NotHidden, kShownMarkers, kShownSchema},
        {M::BldA, "BldA", "BldA", K::Polygon, F::Always, kPlainMarkers, kPlainSchema},
        {M::BldL, "BldL", "BldL", K::Arc, F::Always, kPlainMarkers, kPlainSchema},
        {M::CommBdry, "CommBdry", "CommBdry", K::Arc, F::NotHidden, kShownMarkers, kShownSchema},
        {M::CommPt, "CommPt", "CommPt", K::Point, F::NotHidden, {mType, mOrgGILvl, mVis, mName, mAdmCode},
         kAreaSchema},
        {M::SBBdry, "SBBdry", "SBBdry", K::Arc, F::NotHidden, {mOrgGILvl, mVis, mLfSpanFr, mDevDate},
         {kNo, kId, kFid, kLfSpanFr, kDevDate, kOrgGILvl, kVis}},
        {M::SBAPt, "SBAPt", "SBAPt", K::Point, F::NotHidden, {mOrgGILvl, mVis, mLfSpanFr, mDevDate, mSbaNo},
         {kNo, kId, kFid, kLfSpanFr, kDevDate, kSbaNo, kOrgGILvl, kVis}},
    };
}

} // namespace

const std::vector<GmlMemberInfo>& GmlMembers()
{
    // Built once, on the first call, from copies of the constants above, so that call must not
    // come before they are initialised, as from a static initialiser elsewhere.
    static const std::vector<GmlMemberInfo> members = BuildMembers();
    return members;
}

const GmlMemberInfo& GmlMemberDefinition(GmlMember member)
{
    const auto& members = GmlMembers();
    // A negative enumerator value becomes a huge index and fails the size test, which runs before
    // the row is read. If two rows were swapped, asking for either member would throw instead of
    // returning the other's schema.
    const auto index = static_cast<std::size_t>(member);
    if (index >= members.size() || members[index].member != member)
        throw std::logic_error("GML member table out of order");
    return members[index];
}

} // namespace gmlharvest

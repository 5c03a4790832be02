#pragma once
// The feature types that Gmlharvest turns into Shape sets: for each
// converter its GML element, output layer, shape kind, the markers it looks
// for (in the order they are tested), the filter on what it writes, and the
// DBF schema of its output. One scanner (GmlFeatureConverter) runs every row.

#include <string>
#include <vector>

namespace gmlharvest {

// The converters, in the order the harvest job calls them.
enum class GmlMember {
    GCP,
    Cstline,
    AdmArea,
    AdmBdry,
    AdmPt,
    RdEdg,
    RdEdgB,
    RdCompt,
    RailCL,
    RailCLB,
    SakuDou,
    Cntr,
    Cntr100,
    ElevPt,
    WA,
    WL,
    WStrA,
    WStrL,
    BldA,
    BldL,
    CommBdry,
    CommPt,
    SBBdry,
    SBAPt,
};

// What a feature value holds; a schema field and a marker meet on it.
enum class GmlValue {
    No,
    Id,
    Fid,
    AdmCode,   // 行政コード
    Type,      // 種別
    Name,      // 名称
    OrgGILvl,  // 元データ
    Vis,       // 表示
    Alti,      // 標高
    AdmOffice, // 管理者
    GcpClass,  // 等級種別
    PointName, // 点名称
    B,
    L,
    AltiAcc,   // 精度桁数
    LfSpanFr,  // 登録日
    DevDate,   // 更新日
    SbaNo,     // 街区符号
};

enum class GmlReading {
    Copied,    // ASCII text, as it stands
    Converted, // UTF-8 text, written in the set's encoding
    Integer,   // leading decimal digits: "01101" gives 1101
    Decimal,
};

enum class GmlShapeKind { Point = 1, Arc = 3, Polygon = 5 };

enum class GmlFilter {
    Always,
    NotHidden,       // 表示 is not "非表示"
    Hidden,          // 表示 is "非表示"
    ShownNotRopeway, // 表示 is not "非表示" and 種別 is not "索道"
    HiddenNotRopeway,
    ShownRopeway,    // 表示 is "表示" and 種別 is "索道"
    Hundreds,        // 標高 is not 0 and a multiple of 100
};

struct GmlField {
    GmlValue value;
    const char* name; // UTF-8; the DBF holds it in its own encoding
    char type;        // 'C' or 'N'
    int width;
    int decimals;
    GmlReading reading;
    double reset; // of numeric fields; texts reset to empty
};

// A line holding `test` sets `value` to the text between `from` and `to` on
// that line.
struct GmlMarker {
    const char* test;
    const char* from;
    const char* to;
    GmlValue value;
};

struct GmlMemberInfo {
    GmlMember member;
    const char* name;    // "AdmArea", also the output layer's name
    const char* element; // the GML element it reads
    GmlShapeKind kind;
    GmlFilter filter;
    std::vector<GmlMarker> markers; // after the end tag, start tag and "<fid>"
    std::vector<GmlField> schema;   // NO, ID and FID first
};

const GmlMemberInfo& GmlMemberDefinition(GmlMember member);
// Every member, in the job's order.
const std::vector<GmlMemberInfo>& GmlMembers();

} // namespace gmlharvest

#pragma once
// Conversion of one GSI fundamental-data GML file into features appended to
// one Shape set (.shp, .shx, .dbf), one member per feature type (the table in
// gml_feature_types.h). The file is read as XML (GmlXmlReader), so any
// well-formed layout gives the same features, whatever prefixes it binds:
// elements are matched by namespace and local name (the data set's own
// vocabulary, or none; GML's coordinates and gml:id). A feature is its member's
// element, its values the texts of the marker elements inside it (decoded),
// its coordinates the numbers of its coordinate lists taken in pairs,
// latitude first. The member's filter decides whether the feature is
// written. Record numbers, and with them NO, continue from the records
// already in the set. No .qix and no .prj are written: the harvest job makes
// both once a zip is done.
//
// A new set's table is CP932 (language byte and .cpg) until a text comes
// that CP932 cannot hold (𠮷): the table is then rewritten as UTF-8, its
// .cpg "UTF-8" and its text fields widened, and the conversion goes on in
// it. An existing set is written in its own encoding (its .cpg, else its
// language byte) and re-encoded the same way; a failed append puts its
// table and .cpg back as they were.
//
// Every Convert... returns 1 when the file was read to its end and 0 when it
// stopped: the GML file or the output cannot be opened or made, an existing
// set lacks its .dbf or a field of the member's schema (nothing is written
// then), the file ends inside an element (cut short), is not well-formed
// XML or holds a coordinate that is no number, or memory ran out (in the last two the features written so
// far stay readable).
// LastError() says why in Japanese. Progress goes to the reporter's status
// line 1028 and bar 1027; without a reporter nothing is shown.
//
// A text longer than its field is cut there on a character boundary, on
// its way in or when the re-encoding widens its field too little; LastCuts()
// counts those records of the set by field, for the caller to name them.

#include "tools/common/job_reporter.h"
#include "tools/common/table_text.h"
#include "tools/gmlharvest/gml_feature_types.h"

#include <QString>

#include <string>

namespace gmlharvest {

inline constexpr int kGmlStatusTextId = 1028;
inline constexpr int kGmlProgressBarId = 1027;

class GmlFeatureConverter {
public:
    explicit GmlFeatureConverter(toolcommon::JobReporter* reporter = nullptr) : m_reporter(reporter) {}

    void SetReporter(toolcommon::JobReporter* reporter) { m_reporter = reporter; }

    int Convert(GmlMember member, const std::string& gmlPath, const std::string& shapePath);

    int ConvertGCP(const std::string& gml, const std::string& shp) { return Convert(GmlMember::GCP, gml, shp); }
    int ConvertCstline(const std::string& gml, const std::string& shp) { return Convert(GmlMember::Cstline, gml, shp); }
    int ConvertAdmArea(const std::string& gml, const std::string& shp) { return Convert(GmlMember::AdmArea, gml, shp); }
    int ConvertAdmBdry(const std::string& gml, const std::string& shp) { return Convert(GmlMember::AdmBdry, gml, shp); }
    int ConvertAdmPt(const std::string& gml, const std::string& shp) { return Convert(GmlMember::AdmPt, gml, shp); }
    int ConvertRdEdg(const std::string& gml, const std::string& shp) { return Convert(GmlMember::RdEdg, gml, shp); }
    int ConvertRdEdgB(const std::string& gml, const std::string& shp) { return Convert(GmlMember::RdEdgB, gml, shp); }
    int ConvertRdCompt(const std::string& gml, const std::string& shp) { return Convert(GmlMember::RdCompt, gml, shp); }
    int ConvertRailCL(const std::string& gml, const std::string& shp) { return Convert(GmlMember::RailCL, gml, shp); }
    int ConvertRailCLB(const std::string& gml, const std::string& shp) { return Convert(GmlMember::RailCLB, gml, shp); }
    int ConvertSakuDou(const std::string& gml, const std::string& shp) { return Convert(GmlMember::SakuDou, gml, shp); }
    int ConvertCntr(const std::string& gml, const std::string& shp) { return Convert(GmlMember::Cntr, gml, shp); }
    int ConvertCntr100(const std::string& gml, const std::string& shp) { return Convert(GmlMember::Cntr100, gml, shp); }
    int ConvertElevPt(const std::string& gml, const std::string& shp) { return Convert(GmlMember::ElevPt, gml, shp); }
    int ConvertWA(const std::string& gml, const std::string& shp) { return Convert(GmlMember::WA, gml, shp); }
    int ConvertWL(const std::string& gml, const std::string& shp) { return Convert(GmlMember::WL, gml, shp); }
    int ConvertWStrA(const std::string& gml, const std::string& shp) { return Convert(GmlMember::WStrA, gml, shp); }
    int ConvertWStrL(const std::string& gml, const std::string& shp) { return Convert(GmlMember::WStrL, gml, shp); }
    int ConvertBldA(const std::string& gml, const std::string& shp) { return Convert(GmlMember::BldA, gml, shp); }
    int ConvertBldL(const std::string& gml, const std::string& shp) { return Convert(GmlMember::BldL, gml, shp); }
    int ConvertCommBdry(const std::string& gml, const std::string& shp) { return Convert(GmlMember::CommBdry, gml, shp); }
    int ConvertCommPt(const std::string& gml, const std::string& shp) { return Convert(GmlMember::CommPt, gml, shp); }
    int ConvertSBBdry(const std::string& gml, const std::string& shp) { return Convert(GmlMember::SBBdry, gml, shp); }
    int ConvertSBAPt(const std::string& gml, const std::string& shp) { return Convert(GmlMember::SBAPt, gml, shp); }

    // Why the last conversion returned 0; empty after a 1.
    const QString& LastError() const { return m_lastError; }
    // The texts the last conversion cut that the set still holds: none
    // after a conversion whose writes were undone.
    const toolcommon::TextCuts& LastCuts() const { return m_cuts; }

private:
    toolcommon::JobReporter* m_reporter = nullptr;
    QString m_lastError;
    toolcommon::TextCuts m_cuts;
};

} // namespace gmlharvest

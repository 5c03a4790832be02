// Writes the ESRI WKT list of EPSG coordinate systems, one record a line:
//   <code>,<ESRI WKT on one line>
// The new-map dialog finds a ".prj" file's code by the record whose WKT opens
// with the same keyword and quoted name, taking the first such record; current
// systems therefore come before deprecated ones, each group in code order, so
// that a name shared with a deprecated code resolves to the current one.
#include "data/parallel_rows.h"

#include <proj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    bool deprecated;
    long number;
    std::string code;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_esri_wkt_table <output>\n");
        return 2;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);
    // ESRI WKT describes projected and two-dimensional geographic systems only.
    const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS};
    PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
    params->types = types;
    params->typesCount = sizeof types / sizeof types[0];
    params->allow_deprecated = 1;
    int count = 0;
    PROJ_CRS_INFO** infos = proj_get_crs_info_list_from_database(ctx, "EPSG", params, &count);
    proj_get_crs_list_parameters_destroy(params);
    if (!infos || count == 0) {
        std::fprintf(stderr, "make_esri_wkt_table: PROJ database lists no EPSG systems\n");
        return 1;
    }
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({infos[i]->deprecated != 0, std::strtol(infos[i]->code, nullptr, 10), infos[i]->code});
    proj_crs_info_list_destroy(infos);
    proj_context_destroy(ctx);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.deprecated != b.deprecated ? !a.deprecated : a.number < b.number;
    });

    const std::vector<std::string> rows = ParallelRows(entries.size(), [&](PJ_CONTEXT* ctx, std::size_t i) {
        std::string row;
        PJ* crs = proj_create_from_database(ctx, "EPSG", entries[i].code.c_str(), PJ_CATEGORY_CRS, 0, nullptr);
        if (!crs)
            return row;
        const char* const options[] = {"MULTILINE=NO", nullptr};
        const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT1_ESRI, options);
        // A record must stay on its line.
        if (wkt && *wkt && !std::strpbrk(wkt, "\r\n"))
            row = entries[i].code + "," + wkt + "\n";
        proj_destroy(crs);
        return row;
    });

    return WriteRows(argv[1], rows, "make_esri_wkt_table");
}

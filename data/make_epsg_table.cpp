// Writes the "epsg" coordinate-system list in the classic init-file form:
//   # <name>
//   <code> +proj=... <>
// one entry per EPSG CRS that has a PROJ definition string. Where a single
// Helmert shift to WGS 84 is known it is written as +towgs84, which is what
// the datum conversions of the suite expect of these definitions.
#include "data/parallel_rows.h"

#include <proj.h>
#include <proj_experimental.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string TowgsOf(const std::string& def)
{
    const auto at = def.find("+towgs84=");
    if (at == std::string::npos)
        return {};
    return def.substr(at, def.find(' ', at) - at);
}

std::string DefinitionOf(PJ_CONTEXT* ctx, PJ* crs);

// A projected CRS whose datum has several shifts gets no bound form of its
// own; the shift of its base geographic CRS is the one the classic tables gave.
std::string WithBaseShift(PJ_CONTEXT* ctx, PJ* crs, std::string def)
{
    if (def.empty() || !TowgsOf(def).empty() || def.find("+ellps=WGS84") != std::string::npos)
        return def;
    PJ* base = proj_crs_get_geodetic_crs(ctx, crs);
    if (!base)
        return def;
    const std::string shift = TowgsOf(DefinitionOf(ctx, base));
    proj_destroy(base);
    if (shift.empty())
        return def;
    const auto units = def.find(" +units=");
    const auto at = units != std::string::npos ? units : def.find(" +no_defs");
    if (at == std::string::npos)
        return def + " " + shift;
    return def.insert(at, " " + shift);
}

std::string DefinitionOf(PJ_CONTEXT* ctx, PJ* crs)
{
    const char* const options[] = {"MULTILINE=NO", nullptr};
    std::string text;
    PJ* bound = proj_crs_create_bound_crs_to_WGS84(ctx, crs, nullptr);
    if (bound) {
        if (const char* s = proj_as_proj_string(ctx, bound, PJ_PROJ_4, options))
            text = s;
        proj_destroy(bound);
    }
    if (text.empty()) {
        if (const char* s = proj_as_proj_string(ctx, crs, PJ_PROJ_4, options))
            text = s;
    }
    // "+type=crs" is a PROJ 6 addition the classic form does not carry.
    const std::string tail = " +type=crs";
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.erase(text.size() - tail.size());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_epsg_table <output>\n");
        return 2;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);
    PROJ_STRING_LIST codes = proj_get_codes_from_database(ctx, "EPSG", PJ_TYPE_CRS, 0);
    if (!codes) {
        std::fprintf(stderr, "make_epsg_table: PROJ database has no EPSG codes\n");
        return 1;
    }
    std::vector<std::string> list;
    for (PROJ_STRING_LIST it = codes; *it; ++it)
        list.emplace_back(*it);
    proj_string_list_destroy(codes);
    proj_context_destroy(ctx);

    const std::vector<std::string> rows = ParallelRows(list.size(), [&](PJ_CONTEXT* ctx, std::size_t i) {
        std::string row;
        PJ* crs = proj_create_from_database(ctx, "EPSG", list[i].c_str(), PJ_CATEGORY_CRS, 0, nullptr);
        if (!crs)
            return row;
        const PJ_TYPE type = proj_get_type(crs);
        if (type != PJ_TYPE_COMPOUND_CRS && type != PJ_TYPE_VERTICAL_CRS) {
            const std::string def = type == PJ_TYPE_PROJECTED_CRS ? WithBaseShift(ctx, crs, DefinitionOf(ctx, crs))
                                                                  : DefinitionOf(ctx, crs);
            if (!def.empty()) {
                const char* name = proj_get_name(crs);
                row = "# " + std::string(name ? name : "") + "\n<" + list[i] + "> " + def + " <>\n";
            }
        }
        proj_destroy(crs);
        return row;
    });

    return WriteRows(argv[1], rows, "make_epsg_table");
}

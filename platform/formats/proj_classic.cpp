/*
 * Provides the classic PROJ calls on top of the proj.h interface. pj_init_plus turns a definition
 * into a ClassicProjection kept in the calling thread's ThreadCache and hands out a plain pointer
 * to it. pj_fwd and pj_inv go through Run and use the entry's bare projection, without any datum
 * shift; pj_transform joins the coordinate systems of two entries, which are made on first need,
 * and keeps the joined operation for the next call. The cache owns all of this until its thread
 * ends, so a handle belongs to the thread that made it.
 */
#include "platform/formats/proj_classic.h"

#include <proj.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {

struct ClassicProjection {
    PJ* operation = nullptr; // the projection itself, radians on the geographic side
    bool longlat = false;
    std::string definition;
    // The same definition as a coordinate system, made on the first transform.
    PJ* crs = nullptr;
    // Set before the attempt, so a definition that fails as a coordinate system is not parsed
    // again at each transform.
    bool crsTried = false;
    // Tells pj_transform whether to convert between the caller's radians and PROJ's degrees. For a
    // bound system it describes the base system.
    bool crsGeographic = false;
};

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool IsGeographicType(PJ_TYPE type)
{
    return type == PJ_TYPE_GEOGRAPHIC_CRS || type == PJ_TYPE_GEOGRAPHIC_2D_CRS
        || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

// The value of the +proj= parameter, wherever it stands.
std::string_view ProjName(std::string_view definition)
{
    constexpr std::string_view key = "+proj=";
    const auto at = definition.find(key);
    if (at == std::string_view::npos)
        return {};
    auto rest = definition.substr(at + key.size());
    // When nothing follows the name, the search gives npos and substr keeps everything to the end.
    // The view points into the caller's text and must not outlive it.
    return rest.substr(0, rest.find_first_of(" \t"));
}

bool IsLongLatName(std::string_view name)
{
    return name == "longlat" || name == "latlong" || name == "lonlat" || name == "latlon";
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens itself to the text's length, so a text shorter than the prefix compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The definition as a projection alone. Given +towgs84, +nadgrids or a
// +datum that implies them, PROJ makes the operation shift to WGS 84 on the
// way, which the classic forward and inverse never did: a Tokyo-datum map
// would land some 460 m away. A removed +datum leaves its ellipsoid behind.
std::string ProjectionOnly(PJ_CONTEXT* context, const std::string& definition)
{
    std::string kept;
    bool droppedDatum = false;
    bool hasEllipsoid = false;
    std::size_t at = 0;
    while (at < definition.size()) {
        const std::size_t start = definition.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        std::size_t end = definition.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = definition.size();
        const std::string_view token(definition.data() + start, end - start);
        // Moved on before the tests below, since their continue would otherwise read the same
        // token for ever.
        at = end;
        if (StartsWith(token, "+towgs84=") || StartsWith(token, "+nadgrids="))
            continue;
        if (StartsWith(token, "+datum=")) {
            droppedDatum = true;
            continue;
        }
        if (StartsWith(token, "+ellps=") || StartsWith(token, "+a=") || StartsWith(token, "+R="))
            hasEllipsoid = true;
        if (!kept.empty())
            kept += ' ';
        kept += token;
    }
    // An ellipsoid given in the text is already in kept and stands; only a dropped datum with no
    // ellipsoid beside it needs one filled in.
    if (!droppedDatum || hasEllipsoid)
        return kept;
    // Uses the full definition, because kept no longer names the datum whose ellipsoid is wanted.
    PJ* crs = proj_create(context, (definition + " +type=crs").c_str());
    // A definition with a shift to WGS 84 comes back as a bound system wrapped round the real one,
    // so the ellipsoid is taken from the source system inside.
    if (crs && proj_get_type(crs) == PJ_TYPE_BOUND_CRS) {
        PJ* base = proj_get_source_crs(context, crs);
        proj_destroy(crs);
        crs = base;
    }
    PJ* ellipsoid = crs ? proj_get_ellipsoid(context, crs) : nullptr;
    double a = 0.0;
    double b = 0.0;
    int computed = 0;
    double inverseFlattening = 0.0;
    const bool known = ellipsoid && proj_ellipsoid_get_parameters(context, ellipsoid, &a, &b, &computed, &inverseFlattening);
    proj_destroy(ellipsoid);
    proj_destroy(crs);
    if (!known)
        return kept;
    // Shortest round-trip text, whatever the process locale's decimal mark.
    const auto number = [](double value) {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    };
    // For "+proj=tmerc +lat_0=36 +datum=WGS84" the kept part is "+proj=tmerc +lat_0=36", and "
    // +a=6378137" and a +b of about 6356752.314 are added.
    return kept + " +a=" + number(a) + " +b=" + number(b);
}

// Owns one PROJ context and everything made in it, for one thread. Entries are not removed before
// the destructor runs, which is what lets callers and m_transforms hold bare pointers to them.
class ThreadCache {
public:
    ThreadCache()
        : m_context(proj_context_create())
    {
        // Callers learn of failures from the results; PROJ's own log would
        // only repeat them on standard error.
        proj_log_level(m_context, PJ_LOG_NONE);
    }

    ~ThreadCache()
    {
        for (auto& [key, transform] : m_transforms)
            proj_destroy(transform);
        for (auto& [definition, entry] : m_entries) {
            if (entry) {
                proj_destroy(entry->crs);
                proj_destroy(entry->operation);
            }
        }
        // Must come last: the objects destroyed above were all created in this context.
        proj_context_destroy(m_context);
    }

    ThreadCache(const ThreadCache&) = delete;
    ThreadCache& operator=(const ThreadCache&) = delete;

    // A definition PROJ refuses is remembered as null, so that it is not
    // parsed again on every call.
    ClassicProjection* Get(const std::string& definition)
    {
        auto found = m_entries.find(definition);
        if (found != m_entries.end())
            return found->second.get();
        std::unique_ptr<ClassicProjection> entry;
        if (PJ* operation = proj_create(m_context, ProjectionOnly(m_context, definition).c_str())) {
            entry = std::make_unique<ClassicProjection>();
            entry->operation = operation;
            entry->longlat = IsLongLatName(ProjName(definition));
            entry->definition = definition;
        }
        // The map is keyed by the text exactly as given, so two spellings of one system get two
        // entries. The entry sits behind a unique_ptr, so its address survives when the map grows.
        return m_entries.emplace(definition, std::move(entry)).first->second.get();
    }

    bool EnsureCrs(ClassicProjection* entry)
    {
        if (!entry->crsTried) {
            entry->crsTried = true;
            entry->crs = proj_create(m_context, (entry->definition + " +type=crs").c_str());
            if (entry->crs) {
                PJ_TYPE type = proj_get_type(entry->crs);
                if (type == PJ_TYPE_BOUND_CRS) {
                    if (PJ* base = proj_get_source_crs(m_context, entry->crs)) {
                        type = proj_get_type(base);
                        proj_destroy(base);
                    }
                }
                entry->crsGeographic = IsGeographicType(type);
            }
        }
        return entry->crs != nullptr;
    }

    // The key is ordered, so A to B and B to A are separate operations. A pair that cannot be
    // joined is stored as null and not tried again.
    PJ* Transform(ClassicProjection* src, ClassicProjection* dst)
    {
        const auto key = std::make_pair(src, dst);
        auto found = m_transforms.find(key);
        if (found != m_transforms.end())
            return found->second;
        PJ* transform = nullptr;
        if (EnsureCrs(src) && EnsureCrs(dst)) {
            if (PJ* raw = proj_create_crs_to_crs_from_pj(m_context, src->crs, dst->crs, nullptr, nullptr)) {
                // Classic callers give longitude first whatever the system's axis order.
                transform = proj_normalize_for_visualization(m_context, raw);
                proj_destroy(raw);
            }
        }
        m_transforms.emplace(key, transform);
        return transform;
    }

private:
    PJ_CONTEXT* m_context;
    std::unordered_map<std::string, std::unique_ptr<ClassicProjection>> m_entries;
    std::map<std::pair<ClassicProjection*, ClassicProjection*>, PJ*> m_transforms;
};

ThreadCache& Cache()
{
    // One cache per thread, because a PROJ context must not be used by two threads at once. It is
    // built on the thread's first call.
    thread_local ThreadCache cache;
    return cache;
}

projUV Failed()
{
    return {HUGE_VAL, HUGE_VAL};
}

projUV Run(ClassicProjection* projection, PJ_DIRECTION direction, projUV in)
{
    if (!projection)
        return Failed();
    // Longitude and latitude are handed back as they came, still in radians, in both directions;
    // the operation is not used.
    if (projection->longlat)
        return in;
    // Clears the error left by an earlier point, so that it does not linger on this shared
    // operation.
    proj_errno_reset(projection->operation);
    const PJ_COORD out = proj_trans(projection->operation, direction, proj_coord(in.u, in.v, 0, 0));
    if (std::isinf(out.xy.x) || std::isinf(out.xy.y) || std::isnan(out.xy.x) || std::isnan(out.xy.y))
        return Failed();
    return {out.xy.x, out.xy.y};
}

} // namespace

projPJ pj_init_plus(const char* definition)
{
    if (!definition || !*definition)
        return nullptr;
    return Cache().Get(definition);
}

// Does nothing on purpose: equal definitions share one pointer, so freeing it for one caller would
// break the others.
void pj_free(projPJ)
{
}

projXY pj_fwd(projLP lp, projPJ projection)
{
    return Run(projection, PJ_FWD, lp);
}

projLP pj_inv(projXY xy, projPJ projection)
{
    return Run(projection, PJ_INV, xy);
}

bool pj_is_latlong(projPJ projection)
{
    return projection && projection->longlat;
}

// Converts the points in place. Returns 0 when no point failed in this call, -1 for unusable
// arguments or systems that cannot be joined, and otherwise the negated PROJ error of the first
// failing point; the points after it are still converted. z may be null.
int pj_transform(projPJ src, projPJ dst, long point_count, int point_offset,
                 double* x, double* y, double* z)
{
    if (!src || !dst || !x || !y || point_count < 0)
        return -1;
    ThreadCache& cache = Cache();
    PJ* transform = cache.Transform(src, dst);
    if (!transform)
        return -1;
    // The offset counts doubles, not bytes: 3 visits x[0], x[3], x[6], as for packed triples. Zero
    // or less means tightly packed.
    const long stride = point_offset > 0 ? point_offset : 1;
    // Geographic values arrive and leave in radians while the operation works in degrees: 0.785398
    // goes in as about 45. Projected values pass unscaled, and z is not scaled in either case.
    const double inScale = src->crsGeographic ? kDegreesPerRadian : 1.0;
    const double outScale = dst->crsGeographic ? 1.0 / kDegreesPerRadian : 1.0;
    int result = 0;
    for (long i = 0; i < point_count; ++i) {
        const long at = i * stride;
        // A point that failed an earlier step stays failed, as classic callers expect.
        if (std::isinf(x[at]) || std::isinf(y[at]))
            continue;
        proj_errno_reset(transform);
        const PJ_COORD out = proj_trans(transform, PJ_FWD,
                                        proj_coord(x[at] * inScale, y[at] * inScale, z ? z[at] : 0.0, 0));
        if (!std::isfinite(out.xyz.x) || !std::isfinite(out.xyz.y)) {
            // Only the first failure sets the result; -1 stands in when PROJ gives no error
            // number, so that a failure is never reported as 0.
            if (!result) {
                const int error = proj_errno(transform);
                result = error ? -error : -1;
            }
            x[at] = HUGE_VAL;
            y[at] = HUGE_VAL;
            if (z)
                z[at] = HUGE_VAL;
            continue;
        }
        x[at] = out.xyz.x * outScale;
        y[at] = out.xyz.y * outScale;
        if (z)
            z[at] = out.xyz.z;
    }
    return result;
}

} // namespace platform

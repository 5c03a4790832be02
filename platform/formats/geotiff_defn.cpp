/*
 * Turns a PROJ.4 text into GeoTIFF keys and a GTIFDefn, and fills such a definition from look-ups
 * by code. The text is split into tokens, its projection picks a transformation with parameter
 * keys, and datum or ellipsoid and units follow as further keys. Proj4ToGeoTiffDefn writes the
 * keys to in-memory tags and reads them back as a definition. CompleteGeoTiffDefn starts from that
 * result when it has a text and lays over it what the look-ups find, a zero code meaning nothing
 * found.
 */
#include "platform/formats/geotiff_defn.h"

#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "platform/formats/geotiff_lookup.h"
#include "platform/formats/geotiff_tables.h"

#include <geo_simpletags.h>
#include <geokeys.h>
#include <geotiff.h>
#include <geovalues.h>

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// GeoTIFF's code for a user-defined item, whose details then stand in keys of their own.
constexpr int kUserDefined = 32767;


// The tokens of a PROJ.4 text, "+name=value" or a bare "+name".
class Proj4Tokens {
public:
    explicit Proj4Tokens(const char* text)
    {
        const QList<QByteArray> words = QByteArray(text).simplified().split(' ');
        for (const QByteArray& raw : words) {
            // Tokens beyond the first 199 are ignored.
            if (tokens_.size() >= 199)
                break;
            QByteArray word = raw.startsWith('+') ? raw.mid(1) : raw;
            if (word.isEmpty())
                continue;
            const int eq = word.indexOf('=');
            // A bare word gets the value "yes", so "+south" answers Has("south"), while "+zone=54"
            // is kept as zone and 54.
            if (eq < 0)
                tokens_.emplace_back(word.toStdString(), "yes");
            else
                tokens_.emplace_back(word.left(eq).toStdString(), word.mid(eq + 1).toStdString());
        }
    }

    const std::string* Find(const char* name) const
    {
        // The first of repeated names wins. Lengths are compared first because strncasecmp alone
        // would let "k" match "k_0".
        for (const auto& [key, value] : tokens_) {
            if (key.size() == std::strlen(name) && strncasecmp(key.c_str(), name, key.size()) == 0)
                return &value;
        }
        return nullptr;
    }
    bool Has(const char* name) const { return Find(name) != nullptr; }
    std::string Text(const char* name) const
    {
        const std::string* value = Find(name);
        return value ? *value : std::string();
    }
    double Number(const char* name) const
    {
        const std::string* value = Find(name);
        // An absent parameter reads as 0, the same as one given as 0; where the difference
        // matters, callers ask Has first.
        return value ? platform::LeadingDecimal(*value) : 0.0;
    }
    double Scale() const
    {
        if (Has("k"))
            return Number("k");
        if (Has("k_0"))
            return Number("k_0");
        return 1.0;
    }

private:
    std::vector<std::pair<std::string, std::string>> tokens_;
};

struct NamedCode {
    const char* name;
    int code;
};

constexpr NamedCode kEllipsoids[] = {
    {"WGS84", 7030},    {"clrk66", 7008}, {"clrk80", 7034},  {"GRS80", 7019},    {"krass", 7024},
    {"bessel", 7004},   {"bess_nam", 7006}, {"aust_SA", 7003}, {"airy", 7001},  {"mod_airy", 7002},
    {"evrstSS", 7016},  {"helmert", 7020}, {"intl", 7022},
};

struct KnownDatum {
    const char* name;
    int gcs;
    int datum;
};

constexpr KnownDatum kDatums[] = {
    {"WGS84", 4326, 6326},
    {"NAD83", 4269, 6269},
    {"NAD27", 4267, 6267},
};

void SetShort(GTIF* gtif, geokey_t key, int value)
{
    GTIFKeySet(gtif, key, TYPE_SHORT, 1, value);
}

void SetDouble(GTIF* gtif, geokey_t key, double value)
{
    GTIFKeySet(gtif, key, TYPE_DOUBLE, 1, value);
}

// The keys of one projected case: transformation and parameter keys.
struct ProjectedKeys {
    int ct = 0;
    std::vector<std::pair<geokey_t, double>> parms;
};

// Natural origin latitude and longitude, scale, false easting and northing.
ProjectedKeys AsTmerc(int ct, const Proj4Tokens& t)
{
    return {ct,
            {{ProjNatOriginLatGeoKey, t.Number("lat_0")},
             {ProjNatOriginLongGeoKey, t.Number("lon_0")},
             {ProjScaleAtNatOriginGeoKey, t.Scale()},
             {ProjFalseEastingGeoKey, t.Number("x_0")},
             {ProjFalseNorthingGeoKey, t.Number("y_0")}}};
}

// Fills keys for the projections it knows, matched by exact lower-case name; for others it answers
// false and leaves keys untouched.
bool ProjectedKeysOf(const std::string& proj, const Proj4Tokens& t, ProjectedKeys* keys)
{
    // The utm branch derives its central meridian from the zone: zone 54 gives 6 * 54 - 183 = 141
    // degrees. The south token raises the false northing from 0 to 10,000,000.
    if (proj == "tmerc") {
        *keys = AsTmerc(CT_TransverseMercator, t);
    } else if (proj == "utm") {
        *keys = {CT_TransverseMercator,
                 {{ProjNatOriginLatGeoKey, 0.0},
                  {ProjNatOriginLongGeoKey, 6.0 * t.Number("zone") - 183.0},
                  {ProjScaleAtNatOriginGeoKey, 0.9996},
                  {ProjFalseEastingGeoKey, 500000.0},
                  {ProjFalseNorthingGeoKey, t.Has("south") ? 10000000.0 : 0.0}}};
    } else if (proj == "lcc") {
        // Equal latitudes take the one-parallel form, which carries a scale. Otherwise, as with
        // lat_0=36 and lat_1=33, both parallels are written and the origin goes into the false
        // origin keys, without a scale.
        if (t.Number("lat_0") == t.Number("lat_1")) {
            *keys = AsTmerc(CT_LambertConfConic_1SP, t);
        } else {
            *keys = {CT_LambertConfConic_2SP,
                     {{ProjFalseOriginLatGeoKey, t.Number("lat_0")},
                      {ProjFalseOriginLongGeoKey, t.Number("lon_0")},
                      {ProjStdParallel1GeoKey, t.Number("lat_1")},
                      {ProjStdParallel2GeoKey, t.Number("lat_2")},
                      {ProjFalseOriginEastingGeoKey, t.Number("x_0")},
                      {ProjFalseOriginNorthingGeoKey, t.Number("y_0")}}};
        }
    } else if (proj == "merc") {
        // 1000 lies outside the latitudes and stands for an absent lat_ts, so an explicit lat_ts=0
        // still takes the standard parallel form.
        const double latTs = t.Has("lat_ts") ? t.Number("lat_ts") : 1000.0;
        if (latTs < 999.0) {
            *keys = {CT_Mercator,
                     {{ProjStdParallel1GeoKey, latTs},
                      {ProjNatOriginLongGeoKey, t.Number("lon_0")},
                      {ProjScaleAtNatOriginGeoKey, t.Scale()},
                      {ProjFalseEastingGeoKey, t.Number("x_0")},
                      {ProjFalseNorthingGeoKey, t.Number("y_0")}}};
        } else {
            *keys = AsTmerc(CT_Mercator, t);
        }
    } else if (proj == "stere") {
        *keys = {CT_PolarStereographic,
                 {{ProjNatOriginLatGeoKey, t.Number("lat_ts")},
                  {ProjStraightVertPoleLongGeoKey, t.Number("lon_0")},
                  {ProjScaleAtNatOriginGeoKey, t.Scale()},
                  {ProjFalseEastingGeoKey, t.Number("x_0")},
                  {ProjFalseNorthingGeoKey, t.Number("y_0")}}};
    } else if (proj == "eqc" || proj == "laea") {
        // Both projections share one key layout and differ in the token that gives the centre
        // latitude.
        const char* lat = proj == "eqc" ? "lat_ts" : "lat_0";
        *keys = {proj == "eqc" ? CT_Equirectangular : CT_LambertAzimEqualArea,
                 {{ProjCenterLatGeoKey, t.Number(lat)},
                  {ProjCenterLongGeoKey, t.Number("lon_0")},
                  {ProjScaleAtNatOriginGeoKey, t.Scale()},
                  {ProjFalseEastingGeoKey, t.Number("x_0")},
                  {ProjFalseNorthingGeoKey, t.Number("y_0")}}};
    } else if (proj == "poly") {
        *keys = AsTmerc(CT_Polyconic, t);
    } else if (proj == "cass") {
        *keys = {CT_CassiniSoldner,
                 {{ProjNatOriginLatGeoKey, t.Number("lat_0")},
                  {ProjNatOriginLongGeoKey, t.Number("lon_0")},
                  {ProjFalseEastingGeoKey, t.Number("x_0")},
                  {ProjFalseNorthingGeoKey, t.Number("y_0")}}};
    } else {
        return false;
    }
    return true;
}

} // namespace

bool SetGeoKeysFromProj4(GTIF* gtif, const char* proj4)
{
    if (!gtif || !proj4)
        return false;
    const Proj4Tokens t(proj4);
    const std::string proj = t.Text("proj");
    const bool geographic = proj == "longlat" || proj == "latlong";
    ProjectedKeys keys;
    // The projection is settled before the first key is set, so a refused text leaves gtif
    // unchanged. A geographic text skips the projection step and gets no model or projection keys.
    if (proj.empty() || (!geographic && !ProjectedKeysOf(proj, t, &keys)))
        return false;

    if (!geographic) {
        SetShort(gtif, GTModelTypeGeoKey, ModelTypeProjected);
        SetShort(gtif, ProjectedCSTypeGeoKey, kUserDefined);
        SetShort(gtif, ProjectionGeoKey, kUserDefined);
        SetShort(gtif, ProjCoordTransGeoKey, keys.ct);
        for (const auto& [key, value] : keys.parms)
            SetDouble(gtif, key, value);
    }

    const std::string datumName = t.Text("datum");
    const KnownDatum* datum = nullptr;
    for (const KnownDatum& known : kDatums) {
        if (datumName == known.name)
            datum = &known;
    }
    // A known datum needs only its geographic code, which implies the ellipsoid. Otherwise the
    // system and datum are user defined and the ellipsoid must be spelled out.
    if (datum) {
        SetShort(gtif, GeographicTypeGeoKey, datum->gcs);
    } else {
        SetShort(gtif, GeographicTypeGeoKey, kUserDefined);
        SetShort(gtif, GeogGeodeticDatumGeoKey, kUserDefined);
        const std::string ellps = t.Text("ellps");
        int ellipsoid = kUserDefined;
        for (const NamedCode& known : kEllipsoids) {
            if (ellps == known.name)
                ellipsoid = known.code;
        }
        SetShort(gtif, GeogEllipsoidGeoKey, ellipsoid);
        if (ellipsoid == kUserDefined) {
            const double a = t.Number("a");
            double rf = t.Number("rf");
            // The inverse flattening follows from the axes when only b is given: a=6378137 and
            // b=6356752.314 give about 298.257. Equal axes would divide by zero, so they give 0,
            // which below means a sphere.
            if (t.Has("b") && !t.Has("rf")) {
                const double b = t.Number("b");
                rf = a != 0.0 && b != a ? -1.0 / (b / a - 1.0) : 0.0;
            }
            SetDouble(gtif, GeogSemiMajorAxisGeoKey, a);
            // With no flattening the semi-minor axis is written equal to a.
            if (rf != 0.0)
                SetDouble(gtif, GeogInvFlatteningGeoKey, rf);
            else
                SetDouble(gtif, GeogSemiMinorAxisGeoKey, a);
        }
    }

    const std::string units = t.Text("units");
    // The to_meter factor counts only when the text has no units token at all.
    if (units == "m" || units == "meter")
        SetShort(gtif, ProjLinearUnitsGeoKey, Linear_Meter);
    else if (units == "us-ft")
        SetShort(gtif, ProjLinearUnitsGeoKey, Linear_Foot_US_Survey);
    else if (units == "ft")
        SetShort(gtif, ProjLinearUnitsGeoKey, Linear_Foot);
    else if (!t.Has("units") && t.Has("to_meter")) {
        SetShort(gtif, ProjLinearUnitsGeoKey, kUserDefined);
        SetDouble(gtif, ProjLinearUnitSizeGeoKey, t.Number("to_meter"));
    }
    return true;
}

bool Proj4ToGeoTiffDefn(GTIFDefn* defn, const char* proj4, GeoKeySetter setter)
{
    // Cleared before the first return, so a failure leaves zeros, which CompleteGeoTiffDefn reads
    // as nothing recorded.
    std::memset(defn, 0, sizeof *defn);
    if (!proj4)
        return false;
    // Declared before both key sets, which work on these tags, so that it is destroyed after them.
    platform::SimpleTagsKeeper tags(ST_Create());
    if (!tags)
        return false;
    platform::GtifKeeper gtif(GTIFNewSimpleTags(tags.get()));
    if (!gtif)
        return false;
    const bool set = setter == GeoKeySetter::Library ? GTIFSetFromProj4(gtif.get(), proj4) != 0
                                                     : SetGeoKeysFromProj4(gtif.get(), proj4);
    if (!set)
        return false;
    // The keys reach the tags only with this call; the reader created below would otherwise find
    // none.
    GTIFWriteKeys(gtif.get());
    // Read back through a fresh key set, as a reader of the written keys would.
    platform::GtifKeeper reader(GTIFNewSimpleTags(tags.get()));
    if (!reader)
        return false;
    GTIFGetDefn(reader.get(), defn);
    return true;
}

void CompleteGeoTiffDefn(GTIFDefn* defn, int code, const char* proj4)
{
    // The result may be ignored: a text that cannot be used leaves zeros. Without a text, defn
    // keeps what the caller put there.
    if (proj4)
        Proj4ToGeoTiffDefn(defn, proj4, GeoKeySetter::Own);

    // A code field the look-ups leave at 0 falls back to the record, unless
    // the record says user defined.
    const auto fromRecord = [](int found, int recorded) {
        // For example, found 0 with recorded 7004 gives 7004, while found 0 with recorded 32767
        // gives 0, so no look-up is tried with the user-defined code.
        return found != 0 || recorded == kUserDefined ? found : recorded;
    };

    GeoTiffLookup lookup;
    PcsInfo pcs;
    lookup.Pcs(code, &pcs);
    // A code without a projected entry is tried as a geographic one, so 4326 is looked up as
    // itself.
    const int gcsCode = pcs.gcs != 0 ? pcs.gcs : code;
    GcsInfo gcs;
    const bool gcsFound = lookup.Gcs(gcsCode, &gcs);

    // The order matters: the system names the datum, the datum names the ellipsoid, and each step
    // may fall back to the record.
    const int datumCode = fromRecord(gcs.datum, defn->Datum);
    DatumInfo datum;
    lookup.Datum(datumCode, &datum);
    const int ellipsoidCode = fromRecord(datum.ellipsoid, defn->Ellipsoid);
    EllipsoidInfo ellipsoid;
    lookup.Ellipsoid(ellipsoidCode, &ellipsoid);
    const int pm = fromRecord(gcs.pm, defn->PM);
    const int uomAngle = fromRecord(gcs.uomAngle, defn->UOMAngle);
    const int uomLength = fromRecord(pcs.uomLength, defn->UOMLength);

    ProjOpInfo op;
    // If the operation is not found or has no method, the projection and parameters from the
    // record stay.
    if (pcs.projOp != 0 && lookup.ProjOp(pcs.projOp, &op) && op.method != 0) {
        TransformSlots parmSlots;
        defn->CTProjection = static_cast<short>(EpsgMethodToCt(op.method));
        TransformParameterSlots(defn->CTProjection, &parmSlots);
        defn->nParms = 7;
        // Slots past the seventh are cleared so that no parameter of the record remains beside the
        // looked-up ones.
        for (int i = 0; i < MAX_GTIF_PROJPARMS; ++i) {
            defn->ProjParmId[i] = i < 7 ? parmSlots.keyIds[i] : 0;
            defn->ProjParm[i] = i < 7 ? op.params[i] : 0.0;
        }
    }

    // The model follows from the look-up alone and replaces the one in the record.
    defn->Model = pcs.projOp != 0 ? ModelTypeProjected : ModelTypeGeographic;
    if (code != 0)
        defn->PCS = static_cast<short>(code);
    if (gcsFound)
        defn->GCS = static_cast<short>(gcsCode);
    // Zero is not stored, so a field the record marks as user defined keeps its 32767 even though
    // fromRecord answered 0.
    const auto store = [](short* field, int value) {
        if (value != 0)
            *field = static_cast<short>(value);
    };
    store(&defn->Datum, datumCode);
    store(&defn->PM, pm);
    store(&defn->UOMLength, uomLength);
    store(&defn->UOMAngle, uomAngle);
    store(&defn->ProjCode, pcs.projOp);
    store(&defn->Ellipsoid, ellipsoidCode);
    // An axis of 0 means the look-up gave none, and the record's axis stays.
    if (ellipsoid.semiMajor != 0.0)
        defn->SemiMajor = ellipsoid.semiMajor;
    if (ellipsoid.semiMinor != 0.0)
        defn->SemiMinor = ellipsoid.semiMinor;
}

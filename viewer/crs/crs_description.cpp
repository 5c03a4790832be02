/*
 * Builds the description of a coordinate system by chaining table look-ups, with the record parsed
 * from the PROJ.4 text as the fallback. Run fills that record first and then goes from the
 * projected system to the geographic one, the datum and the ellipsoid; each entry found supplies
 * the code for the next look-up, and where none is found the record's own code is tried. The lines
 * gather in one vector in display order. The list box function only shows what the line function
 * returns.
 */
#include "viewer/crs/crs_description.h"

#include "viewer/crs/format_text.h"
#include "platform/formats/geotiff_defn.h"
#include "platform/formats/geotiff_lookup.h"
#include "platform/formats/geotiff_tables.h"

#include <QListWidget>

#include <strings.h>

namespace {

constexpr int kUserDefined = 32767;
constexpr double kRadiansPerDegree = 0.0174532925199433;

// Gates most of the look-ups. Both 0, meaning no code, and 32767, meaning user defined, fall
// outside the range, so neither is looked up.
bool IsEpsgRange(int code)
{
    return code >= 1001 && code <= 9999;
}

// A code of the record, or 0 when the record says user defined.
int Known(int code)
{
    return code == kUserDefined ? 0 : code;
}

// Good for one Run: the lines are moved out at the end, and describing the projection may
// overwrite a field of the record.
class Description {
public:
    Description(DescriptionBuild build)
        : build_(build)
    {
    }

    std::vector<std::string> Run(int code, const std::string& name, const char* proj4)
    {
        // Has to come before the look-ups, since every fallback below reads this record.
        Proj4ToGeoTiffDefn(&defn_, proj4, build_ == DescriptionBuild::Tools ? GeoKeySetter::Own : GeoKeySetter::Library);

        PcsInfo pcs;
        bool pcsFound = false;
        if (code >= 2000) {
            pcsFound = lookup_.Pcs(code, &pcs);
            if (pcsFound) {
                Add(FormatText("投影座標系(Projected Coordinate System)：EPSG %d\n", code));
                Add(FormatText("     %s\n", pcs.name.c_str()));
            }
        } else {
            // pcsFound stays false on this path, so the units and the projection below come from
            // the record or the geographic entry, not from a projected one.
            Add(FormatText("投影座標系(Projected Coordinate System)：User %d\n", code));
            Add(FormatText("     %s\n", name.c_str()));
        }

        // A projected system names its geographic one. A code from 2000 up that is not found as
        // projected, such as 4326, is tried as a geographic code itself. Below 2000 the code is
        // the caller's own number, so the record's code is used.
        const int g = pcsFound ? pcs.gcs : code >= 2000 ? code : Known(defn_.GCS);
        GcsInfo gcs;
        const bool gcsFound = IsEpsgRange(g) && lookup_.Gcs(g, &gcs);
        if (gcsFound) {
            Add(FormatText("地理座標系(Geographic Coordinate System)：EPSG %d\n", g));
            Add(FormatText("     %s\n", gcs.name.c_str()));
        }

        // A datum of 0 in a found entry counts as not given and falls back to the record, as do
        // the prime meridian and the units below.
        const int t = gcsFound && gcs.datum != 0 ? gcs.datum : Known(defn_.Datum);
        DatumInfo datum;
        const bool datumFound = IsEpsgRange(t) && lookup_.Datum(t, &datum);
        if (datumFound) {
            Add(FormatText("測地系(Datum)：EPSG %d\n", t));
            Add(FormatText("     %s\n", datum.name.c_str()));
        }

        // The record's code goes in without Known, because DescribeEllipsoid has to tell user
        // defined from absent.
        DescribeEllipsoid(datumFound && datum.ellipsoid != 0 ? datum.ellipsoid : defn_.Ellipsoid);

        const int m = gcsFound && gcs.pm != 0 ? gcs.pm : Known(defn_.PM);
        PrimeMeridianInfo pm;
        if (IsEpsgRange(m) && lookup_.PrimeMeridian(m, &pm)) {
            Add(FormatText("本初子午線(Prime Meridian)：EPSG %d\n", m));
            if (pm.longToGreenwich == 0.0)
                Add(FormatText("     %s  %1.1f\n", pm.name.c_str(), pm.longToGreenwich));
            else
                Add(FormatText("     %s  %-2.7f\n", pm.name.c_str(), pm.longToGreenwich));
        }

        const int u = gcsFound && gcs.uomAngle != 0 ? gcs.uomAngle : Known(defn_.UOMAngle);
        UnitInfo angle;
        if (IsEpsgRange(u) && lookup_.UomAngle(u, &angle)) {
            Add(FormatText("測定単位度(UOM Angle)：EPSG %d\n", u));
            // The size is multiplied as a number of degrees, so a size of 1 prints as
            // 0.0174532925199433 radians.
            Add(FormatText("     %s  %-2.16f\n", angle.name.c_str(), angle.size * kRadiansPerDegree));
        }

        const int v = pcsFound && pcs.uomLength != 0 ? pcs.uomLength : Known(defn_.UOMLength);
        UnitInfo length;
        if (IsEpsgRange(v) && lookup_.UomLength(v, &length)) {
            Add(FormatText("測定単位長さ(UOM Length)：EPSG %d\n", v));
            Add(FormatText("     %s  %-2.5f\n", length.name.c_str(), length.size));
        }

        // Passing 0 makes DescribeProjection take the method and parameters from the record
        // instead of the tables.
        DescribeProjection(pcsFound ? pcs.projOp : 0);
        return std::move(lines_);
    }

private:
    void Add(std::string line) { lines_.push_back(std::move(line)); }

    void DescribeEllipsoid(int e)
    {
        const bool userDefined = defn_.Ellipsoid == kUserDefined;
        // A code outside the range ends here for Tools. Chartwise goes on when the record says
        // user defined, so that the axes from the PROJ.4 text can still be shown.
        if (!IsEpsgRange(e) && (build_ == DescriptionBuild::Tools || !userDefined))
            return;
        EllipsoidInfo ellipsoid;
        if (lookup_.Ellipsoid(e, &ellipsoid)) {
            Add(FormatText("楕円体(Ellipsoid)：EPSG %d\n", e));
            Add(FormatText("     %s\n", ellipsoid.name.c_str()));
            DescribeAxes(ellipsoid.semiMajor, ellipsoid.semiMinor);
            return;
        }
        const double a = defn_.SemiMajor;
        const double b = defn_.SemiMinor;
        // Reached when the look-up fails. An axis equal to the user defined mark holds no length,
        // so it counts as missing just like zero or less.
        if (a > 0 && b > 0 && a != kUserDefined && b != kUserDefined) {
            if (build_ == DescriptionBuild::Tools)
                Add(FormatText("楕円体(Ellipsoid)：EPSG %d\n", e));
            else
                Add("楕円体(Ellipsoid)：EPSG Unknow\n");
            Add(FormatText("     %s\n", "User Defined"));
            DescribeAxes(a, b);
        }
    }

    void DescribeAxes(double a, double b)
    {
        Add("長半径(SemiMajor)：");
        Add(FormatText("     %7.4f\n", a));
        Add("短半径(SemiMinor)：");
        Add(build_ == DescriptionBuild::Tools ? FormatText("     %7.10f\n", b) : FormatText("     %7.4f\n", b));
        if (a != 0.0) {
            // For axes 6378137 and 6356752.3142 this gives about 0.00335281, and the reciprocal
            // below about 298.257.
            const double flattening = 1.0 - b / a;
            Add("扁平率(Flatten)：");
            Add(FormatText("     %13.14f\n", flattening));
            Add("扁平率(Flatten)の逆数：");
            Add(FormatText("     %7.10f\n", 1.0 / flattening));
        }
    }

    void DescribeMethod(int method)
    {
        const char* methodName = MethodName(method);
        if (strcasecmp(methodName, "unnamed") != 0) {
            Add(FormatText("投影法(Project Method)：EPSG %d\n", method));
            Add(FormatText("     %s\n", methodName));
        }
    }

    void AddParameter(int keyId, double value)
    {
        // The value is dropped together with its label, so a slot without a named parameter leaves
        // no stray number in the list.
        const char* label = ParameterLabel(keyId);
        if (strcasecmp(label, "unnamed") == 0)
            return;
        Add(label);
        Add(FormatText("     %2.5f\n", value));
    }

    void DescribeProjection(int projOp)
    {
        if (projOp > 0) {
            ProjOpInfo op;
            // A failed look-up ends the description here; the record's projection is not used in
            // its place.
            if (!lookup_.ProjOp(projOp, &op))
                return;
            DescribeMethod(op.method);
            // The slot table is keyed by the GeoTIFF projection code, not the EPSG method, hence
            // the conversion. Slot i then names the parameter whose value is op.params[i].
            defn_.CTProjection = static_cast<short>(EpsgMethodToCt(op.method));
            TransformSlots parmSlots;
            TransformParameterSlots(defn_.CTProjection, &parmSlots);
            for (int i = 0; i < 7; ++i)
                AddParameter(parmSlots.keyIds[i], op.params[i]);
        } else if (defn_.CTProjection > 0 && defn_.CTProjection != kUserDefined) {
            // The opposite conversion: the record holds a GeoTIFF code, while the method name is
            // found by EPSG method.
            DescribeMethod(CtToEpsgMethod(defn_.CTProjection));
            // Bounded by the array size as well as by the record's own count, so a larger count
            // cannot read past the arrays.
            for (int i = 0; i < defn_.nParms && i < MAX_GTIF_PROJPARMS; ++i)
                AddParameter(defn_.ProjParmId[i], defn_.ProjParm[i]);
        }
    }

    DescriptionBuild build_;
    GTIFDefn defn_{};
    GeoTiffLookup lookup_;
    std::vector<std::string> lines_;
};

} // namespace

std::optional<std::vector<std::string>> DescribeCoordinateSystemLines(int code, const std::string& name,
                                                                      const char* proj4, DescriptionBuild build)
{
    if (!proj4)
        return std::nullopt;
    return Description(build).Run(code, name, proj4);
}

void DescribeCoordinateSystem(QListWidget* list, int code, const std::string& name, const char* proj4,
                              DescriptionBuild build)
{
    const auto lines = DescribeCoordinateSystemLines(code, name, proj4, build);
    if (!lines || !list)
        return;
    list->clear();
    for (std::string line : *lines) {
        // The axis headings are added without a line feed, so the last character is tested before
        // it is removed.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        list->addItem(QString::fromStdString(line));
    }
}

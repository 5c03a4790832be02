# Every outside library the suite links, found once here.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Network Test DBus)
find_package(GDAL REQUIRED)
find_package(PROJ REQUIRED CONFIG)
find_package(GEOS REQUIRED CONFIG)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Iconv REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHAPELIB REQUIRED IMPORTED_TARGET shapelib)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)

find_path(GEOTIFF_INCLUDE_DIR geotiff.h PATH_SUFFIXES geotiff REQUIRED)
find_library(GEOTIFF_LIBRARY NAMES geotiff REQUIRED)
add_library(geotiff::geotiff UNKNOWN IMPORTED)
set_target_properties(geotiff::geotiff PROPERTIES
  IMPORTED_LOCATION ${GEOTIFF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${GEOTIFF_INCLUDE_DIR})

find_program(PROJINFO_EXECUTABLE projinfo REQUIRED)

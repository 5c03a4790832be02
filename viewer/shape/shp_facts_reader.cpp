/*
 * Gives the file-properties dialog a function that opens a Shape file and hands the reader over to
 * its caller.
 */
#include "viewer/shape/shp_facts_reader.h"

#include "viewer/dialogs/file_properties_dlg.h"
#include "viewer/shape/shp_file.h"

std::unique_ptr<CBaseObj> OpenShpFactsReader(const std::string& path)
{
    auto reader = std::make_unique<CShpFile>();
    reader->OpenShape(path, "rb");
    // The handle is tested, not OpenShape's result, which is also FALSE when only the .dbf fails.
    if (!reader->ShpHandle)
        return nullptr;
    reader->FileName = path;
    return reader;
}

void RegisterShpFactsReader()
{
    CFilePropertiesDlg::SetShapeReaderFactory(&OpenShpFactsReader);
}

#pragma once
// A polygon Shape set of tile squares with the fields "MeshCode" (text 255)
// and "MeshNo" (integer 10), written under temporary names beside the target
// and moved into place only when every record was written and the set reads
// back whole, so that a failure leaves neither half a set nor a damaged old
// one.

#include "platform/handles.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

class MeshShapeSet {
public:
    explicit MeshShapeSet(const std::string& target);

    // False when the temporary files cannot be made.
    bool Begin();
    // The record number of the square (0 for the first); -1 on failure.
    int Add(double left, double top, double right, double bottom, const std::string& code);
    // Closes, checks and moves the set over the target; false on failure.
    bool Commit();

private:
    std::string m_targetBase;
    std::string m_base;
    std::unique_ptr<QTemporaryDir> m_temporary;
    platform::ShpKeeper m_shp;
    platform::DbfKeeper m_dbf;
    int m_count = 0;
};

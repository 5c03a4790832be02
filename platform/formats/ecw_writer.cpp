/*
 * Hands out the writer backend from a replaceable factory kept under one mutex, falling back to a
 * writer that creates nothing.
 */
#include "platform/formats/ecw_writer.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

class UnavailableEcwWriter : public EcwWriter {
public:
    int Write(const EcwFileInfo&, const std::string&, EcwLineSource&) override { return kEcwNotAvailable; }
};

std::mutex factoryMutex;
EcwWriterFactory& Factory()
{
    static EcwWriterFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<EcwWriter> MakeEcwWriter()
{
    std::lock_guard lock(factoryMutex);
    // The factory runs with the mutex held, so it must not call MakeEcwWriter or
    // SetEcwWriterFactory itself.
    if (Factory())
        return Factory()();
    return std::make_unique<UnavailableEcwWriter>();
}

EcwWriterFactory SetEcwWriterFactory(EcwWriterFactory factory)
{
    std::lock_guard lock(factoryMutex);
    return std::exchange(Factory(), std::move(factory));
}

} // namespace platform

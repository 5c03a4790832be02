#pragma once
// Shared helpers of the GPS tests: running the independent tools, a
// temporary folder, a box hook that records messages, and waiting on the
// event loop.

#include "platform/desktop/message_box.h"
#include "platform/testing/tool_run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gpstest {

// The GPX fixtures of viewer/gps/gpx/tests/data, which every GPS test
// program shares.
inline std::string DataPath(const char* name)
{
    return std::string(GPS_TEST_DATA_DIR) + "/" + name;
}

// The GPX 1.1 schema that the sketch tests keep.
inline std::string GpxSchemaPath()
{
    return std::string(GPS_TEST_DATA_DIR) + "/../../../../sketch/tests/data/gpx.xsd";
}

// The shell command's standard output (the commands here pipe and
// redirect, so they go through sh); empty when it could not run.
inline std::string RunTool(const std::string& command)
{
    const platform::testing::ToolRun run =
        platform::testing::RunTool("/bin/sh", {"-c", QString::fromStdString(command)});
    return run.out.toStdString();
}

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// One track point as ogr2ogr lists the track_points layer.
struct OgrPoint {
    double lon = 0;
    double lat = 0;
    int track = 0;
    int segment = 0;
    std::string time;
    std::string ele;
};

inline std::vector<OgrPoint> OgrTrackPoints(const std::string& path)
{
    const std::string csv = RunTool("ogr2ogr -f CSV /vsistdout/ " + Quote(path)
                                + " track_points -lco GEOMETRY=AS_XY -select track_fid,track_seg_id,time,ele 2>/dev/null");
    std::vector<OgrPoint> points;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream fields(line);
        while (std::getline(fields, cell, ','))
            cells.push_back(cell);
        if (line.back() == ',')
            cells.emplace_back();
        if (cells.size() < 6)
            continue;
        auto unquote = [](std::string s) {
            if (s.size() >= 2 && s.front() == '"')
                s = s.substr(1, s.size() - 2);
            return s;
        };
        points.push_back(OgrPoint{std::stod(cells[0]), std::stod(cells[1]), std::stoi(unquote(cells[2])),
                                  std::stoi(unquote(cells[3])), cells[4], cells[5]});
    }
    return points;
}

// Records every message box and answers OK.
class MessageRecorder {
public:
    MessageRecorder()
    {
        m_previous = platform::SetMessageBoxHook([this](const platform::MessageBoxCall& call) {
            texts.push_back(call.text.toStdString());
            return IDOK;
        });
    }
    ~MessageRecorder() { platform::SetMessageBoxHook(m_previous); }
    std::vector<std::string> texts;

private:
    platform::MessageBoxHook m_previous;
};

// Runs events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace gpstest

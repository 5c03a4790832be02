#pragma once
// The download tests' web server: http_test_server.py run by python3 on
// 127.0.0.1 (a free port), serving the files of a folder, with scripted
// routes and a log of the requests it saw. With Https() it serves a
// self-signed certificate made by openssl for the test. A test that cannot
// start it fails with the reason; it never reaches another address.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace platform::testing {

class HttpTestServer {
public:
    enum class Scheme { Http, Https };

    // Serves `root`.
    explicit HttpTestServer(const QString& root, Scheme scheme = Scheme::Http)
        : m_root(root)
    {
        if (!m_work.isValid()) {
            m_error = "no temporary folder";
            return;
        }
        QStringList args {QStringLiteral(CHARTWISE_HTTP_TEST_SERVER), "--root", root, "--log", LogPath(), "--routes",
                          RoutesPath()};
        if (scheme == Scheme::Https) {
            const QString cert = m_work.filePath("cert.pem");
            const QString key = m_work.filePath("key.pem");
            QProcess openssl;
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                      "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                      "subjectAltName=IP:127.0.0.1"});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
                m_error = "openssl could not make a certificate: " + openssl.readAllStandardError().toStdString();
                return;
            }
            args << "--cert" << cert << "--key" << key;
        }
        m_process.start("python3", args);
        if (!m_process.waitForStarted(10000)) {
            m_error = "python3 does not start";
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readLine();
        if (!line.startsWith("PORT ")) {
            m_error = "the test server did not start: " + m_process.readAllStandardError().toStdString();
            return;
        }
        m_port = line.mid(5).trimmed().toInt();
        m_baseUrl = (scheme == Scheme::Https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
    }

    ~HttpTestServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Empty when the server runs.
    const std::string& Error() const { return m_error; }
    const std::string& BaseUrl() const { return m_baseUrl; }
    std::string Url(const std::string& path) const { return m_baseUrl + path; }

    // A path's own reply: {"status", "type", "body" or "file" (under the
    // root), "location" for a redirect, "delay" in seconds before the reply,
    // "silent" with "seconds", "gzip" to send the body gzip-coded}. A path ending in "*" serves every path that
    // begins with the rest and has no route of its own.
    void SetRoute(const QString& path, const QJsonObject& reply)
    {
        m_routes.insert(path, reply);
        QFile file(RoutesPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(m_routes).toJson());
    }

    // Paths of the requests seen, in order of arrival.
    QStringList Requests() const { return LogColumn(0); }
    QStringList UserAgents() const { return LogColumn(1); }
    // The same requests as sent, query included.
    QStringList Targets() const { return LogColumn(2); }
    // The Host header of each request (a name under ".localhost" reaches
    // this server too).
    QStringList Hosts() const { return LogColumn(3); }

private:
    QString LogPath() const { return m_work.filePath("requests.log"); }
    QString RoutesPath() const { return m_work.filePath("routes.json"); }

    QStringList LogColumn(int column) const
    {
        QStringList values;
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return values;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() > column && !line.isEmpty())
                values << QString::fromUtf8(fields[column]);
        }
        return values;
    }

    QString m_root;
    QTemporaryDir m_work;
    QProcess m_process;
    QJsonObject m_routes;
    std::string m_error;
    std::string m_baseUrl;
    int m_port = 0;
};

} // namespace platform::testing

/*
 * Asks a web server for the date of the program's archive and offers to download it when that date
 * is later than the running build. The shorter CheckForUpdate takes address and build number from
 * the settings and the version, and the longer one does the work on the calling thread: a
 * headers-only request, the comparison, the question, then the download. Both sides of the
 * comparison are day counts on the scale of UpdateDayNumber.
 */
#include "viewer/frame/update_check.h"

#include "viewer/panes/prog_status_bar.h"
#include "viewer/workfile/chartwise_version.h"

#include "platform/desktop/message_box.h"
#include "platform/network/http_download.h"
#include "platform/system/folders.h"
#include "platform/system/handles.h"
#include "platform/system/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include <curl/curl.h>

#include <ctime>

namespace {

constexpr const char* kErrorCaption = "エラーメセージ";

// libcurl ends the transfer with an error unless the callback returns the full byte count.
size_t IgnoreHeaders(char*, size_t size, size_t count, void*) { return size * count; }

void ShowPane0(CProgStatusBar* bar, const QString& text)
{
    if (bar)
        bar->SetPaneText(0, text);
}

} // namespace

// January and February count as months 13 and 14 of the year before, which puts a leap day at the
// end of the counted year. For 2 March 2019, y is 119 and the sum is 43435 + 29 - 1 + 0 + 59 + 2 -
// 43524 = 0.
int UpdateDayNumber(int year, int month, int day)
{
    int y = year - 1900;
    int m = month;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // Rounds down also for negative values, where plain division rounds toward zero: -1 by 4 gives
    // -1, not 0. y is negative for dates before March 1900.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int centuries = floorDiv(y, 100);
    // The term with 979 gives the days before each month: 59 for March, 90 for April and 120 for
    // May.
    return 365 * y + floorDiv(y, 4) - centuries + floorDiv(centuries, 4) + floorDiv(979 * m - 1033, 32) + day - 43524;
}

// The fourth version number has to be a day count as UpdateDayNumber gives it, or the comparison
// with the archive's date means nothing.
int ProgramBuildNumber() { return kChartwiseVersion[3]; }

QString UpdateDownloadTarget()
{
    QString folder = platform::DocumentsFolder();
    // Replaces every "Documents" in the path, not just the last folder name; a path without it
    // stays as it is.
    folder.replace("Documents", "Downloads");
    return folder + "/Chartwise.zip";
}

QString UpdateAddress() { return platform::GetProfileString("Settings", "UpdateURL"); }
QString HomePageAddress() { return platform::GetProfileString("Settings", "HomePageURL"); }

void CheckForUpdate(const QString& url, int buildNumber, CProgStatusBar* statusBar)
{
    if (url.isEmpty()) {
        platform::MessageBox("最新バージョンの確認先アドレスが設定されていません。", "新バージョン検索", MB_OK);
        return;
    }
    platform::EnsureCurlGlobalInit();
    long fileTime = -1;
    {
        platform::CurlKeeper handle(curl_easy_init());
        if (!handle.get()) {
            platform::MessageBox(QString::fromUtf8("ダウンロード初期化エラー: %1").arg(2), kErrorCaption, MB_OK);
            return;
        }
        const QByteArray address = url.toUtf8();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // Without this option libcurl does not collect the date, and CURLINFO_FILETIME stays at
        // -1.
        curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &IgnoreHeaders);
        curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string agent = platform::HttpUserAgent();
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
        const CURLcode code = curl_easy_perform(curl);
        if (code != CURLE_OK) {
            platform::MessageBox(QString::fromUtf8("ダウンロード実行エラー: %1").arg(int(code)), kErrorCaption, MB_OK);
            return;
        }
        // libcurl does not follow redirects by default, so a 301 reply also ends in the no-file
        // message.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A missing archive answers 404 without a date; both mean no file.
        if (status != 200 || curl_easy_getinfo(curl, CURLINFO_FILETIME, &fileTime) != CURLE_OK || fileTime < 0) {
            platform::MessageBox("ファイルの更新日時を取得できません、ファイルがありません。", kErrorCaption, MB_OK);
            return;
        }
    }
    const std::time_t seconds = static_cast<std::time_t>(fileTime);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    // The date is taken in UTC, so the user's time zone cannot shift the day. tm counts years from
    // 1900 and months from 0, hence the two additions; 15 June 2024 gives 1932.
    const int day = UpdateDayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    // An archive from the same day as the build does not count as newer.
    if (day <= buildNumber) {
        platform::MessageBox("新しいバージョンがありません。", "新バージョン検索", MB_OK);
        return;
    }
    if (platform::MessageBox("新しいバージョンが見つかりました。ダウンロードしますか。", "検索結果",
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    const QString target = UpdateDownloadTarget();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return;
    if (statusBar) {
        statusBar->GetProgressCtrl()->setValue(0);
        ShowPane0(statusBar, "ファイル 0 / 100 ダウンロード中...");
    }
    platform::HttpDownloadOptions options;
    // Slower than a trickle for a second: the transfer is abandoned.
    options.stallTimeout = std::chrono::seconds(1);
    const platform::HttpDownloadResult result = platform::DownloadToFile(url.toStdString(), target.toStdString(), options);
    if (statusBar)
        statusBar->GetProgressCtrl()->setValue(result.ok ? 100 : 0);
    ShowPane0(statusBar, ".");
    // The archive counts as saved only when the whole announced body arrived
    // with a plain success reply; a partial download never replaces the file.
    if (result.ok && result.status == 200) {
        platform::MessageBox(QString("%1 に保存しました。\r\n注意：旧バージョンアンインストール後に新しいバージョンをインストールください。")
                                 .arg(QDir::toNativeSeparators(target)),
                             "新バージョンインストール", MB_OK);
    } else {
        platform::MessageBox(QString("ダウンロードできませんでした。\r\n%1").arg(QString::fromStdString(result.message)),
                             kErrorCaption, MB_OK);
    }
}

void CheckForUpdate(CProgStatusBar* statusBar)
{
    CheckForUpdate(UpdateAddress(), ProgramBuildNumber(), statusBar);
}

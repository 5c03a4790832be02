/*
 * Looks up the converter's messages by number in a fixed table of English and Japanese pairs. The
 * language is one atomic value for the whole process, so a change made in one thread is seen by
 * lookups in the others without a lock. An unlisted number gives a visible placeholder instead of
 * an empty text.
 */
#include "tools/sheetwarp/sheet_texts.h"

#include <atomic>

namespace sheetwarp {
namespace {

struct TextPair {
    int id;
    const char* english;
    const char* japanese;
};

// The numbers have gaps, so entries are found by id and not by position. Most texts take
// printf-style %s and %d, while 53 takes the %1 and %2 of QString::arg.
constexpr TextPair kTexts[] = {
    {36, "Progress Info(%d), %s%s", "進行状況（%d）、%s%s"},
    {37, "Can't read input image file %s", "元画像ファイル %s 読めません"},
    {38, "Can't save output image file %s", "保存ファイル %s 作成エラー"},
    {39, "Can't read working image file %s", "作業中の画像ファイル %s 読めません"},
    {40, "Output file %s width or height is not same as exit file",
     "作業中の画像ファイル %s と設定幅高サイズと合いません"},
    {41, "Progress Info: %s (%d/%d) is converting...", "進行状況: %s (%d/%d)変換中..."},
    {42, "%s convert to %s ...", "%s より %s へ変換中..."},
    {43, "Project convert error from %s to %s", "%s から %s へ投影変換作業がエラー"},
    {44, "Save file %s error", "%s へ保存がエラー"},
    {45, "%s plug image (%d/%d) convert to %s", "%s 延伸フラグ(%d/%d）より %s へ変換中..."},
    {46, "%s, continue to convert?\n", "%s、続けて処理しますか？\n"},
    {47, "Search output file...", "変換先のファイルを検索中..."},
    {48, "Search output area...", "変換先の範囲検索中..."},
    {52, "Error Message", "エラーメセージ"},
    {53, "%1 holds no sheet of the source folder %2 within the output area",
     "%1には変換元フォルダー「%2」の図葉で変換先の範囲に入るものがありません。"},
};

std::atomic<int>& Language()
{
    // Not the system locale's: a user of the suite under an English or C
    // locale still reads the Japanese the other programs show.
    static std::atomic<int> language{kLanguageJapanese};
    return language;
}

} // namespace

int SheetwarpLanguage()
{
    return Language().load();
}

void SetSheetwarpLanguage(int language)
{
    Language().store(language == kLanguageJapanese ? kLanguageJapanese : kLanguageEnglish);
}

QString LoadResourceText(int id)
{
    const bool japanese = SheetwarpLanguage() == kLanguageJapanese;
    for (const TextPair& t : kTexts)
        if (t.id == id)
            return QString::fromUtf8(japanese ? t.japanese : t.english);
    return QStringLiteral("???");
}

} // namespace sheetwarp

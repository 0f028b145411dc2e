/*
 * Looks up the wording of the house ads by key and language. AdText finds the key's row, and
 * Column turns the stored language code into an index into it. The language is read on each call,
 * so a change shows the next time a text is fetched.
 */
#include "content/ad_texts.h"

#include <array>
#include <map>

#include "model/GamePrefs.h"

namespace content {
namespace {

// Columns: EN, PL, ZH, JA, DE.
using Row = std::array<const char*, 5>;

// Each row needs all five strings: a shorter one would compile, but leave null pointers that
// cannot become a std::string.
const std::map<std::string, Row>& Table() {
    static const std::map<std::string, Row> t = {
        {"HOUSE_AD_MORE",
         {"More from us", "Więcej od nas", "更多作品", "ほかの作品", "Mehr von uns"}},
        {"HOUSE_AD_WAVES",
         {"Survive wave after wave!", "Przetrwaj falę za falą!", "一波接一波，坚持到底！",
          "ウェーブを次々と突破しよう！", "Überstehe Welle um Welle!"}},
        {"HOUSE_AD_BBIRDS_100",
         {"100 birds: beat your best time!", "100 ptaków: pobij swój czas!",
          "100只鸟：刷新你的最佳时间！", "100羽：ベストタイムを更新しよう！",
          "100 Vögel: schlag deine Bestzeit!"}},
        {"HOUSE_AD_TIME",
         {"Race the clock: every hit buys time", "Wyścig z czasem: każde trafienie to czas",
          "与时间赛跑：每次命中都能加时", "時間との勝負：命中で時間が増える",
          "Gegen die Uhr: jeder Treffer bringt Zeit"}},
        {"HOUSE_AD_SITE",
         {"More games at our site", "Więcej gier na naszej stronie", "更多游戏尽在我们的网站",
          "ほかのゲームはサイトで", "Mehr Spiele auf unserer Seite"}},
        // The ad network's own words around an ad; "{n}" is the seconds left.
        {"AD_TAG", {"Ad", "Reklama", "广告", "広告", "Werbung"}},
        {"AD_CLOSE", {"Close X", "Zamknij X", "关闭 X", "閉じる X", "Schließen X"}},
        {"AD_SKIP", {"Skip >>", "Pomiń >>", "跳过 >>", "スキップ >>", "Überspringen >>"}},
        {"AD_REWARD_IN",
         {"Reward in {n} s", "Nagroda za {n} s", "{n} 秒后获得奖励", "あと{n}秒で報酬",
          "Belohnung in {n} s"}},
        {"AD_VIDEO_ENDS_IN",
         {"Video ends in {n} s", "Film kończy się za {n} s", "视频将在 {n} 秒后结束",
          "動画はあと{n}秒", "Video endet in {n} s"}},
        {"AD_REWARD_EARNED",
         {"Reward earned!", "Nagroda zdobyta!", "已获得奖励！", "報酬を獲得！",
          "Belohnung erhalten!"}},
        {"AD_THANKS",
         {"Thanks for watching!", "Dzięki za obejrzenie!", "感谢观看！", "ご視聴ありがとう！",
          "Danke fürs Zuschauen!"}},
    };
    return t;
}

int Column(const std::string& lang) {
    // The order must match the columns of Row: "JA" is index 3, the fourth text. An unknown code
    // falls back to 0, English.
    static const std::array<const char*, 5> codes = {"EN", "PL", "ZH", "JA", "DE"};
    for (size_t i = 0; i < codes.size(); ++i)
        if (lang == codes[i]) return int(i);
    return 0;
}

}  // namespace

std::string AdText(const std::string& key) {
    auto it = Table().find(key);
    // An unknown key comes back as its own text, so a missing entry shows on screen instead of
    // failing.
    if (it == Table().end()) return key;
    return it->second[size_t(Column(GamePrefs::GetLanguage()))];
}

}  // namespace content

/*
 * Holds the screen texts in five languages and looks one up by key. BuildRows writes the table
 * out; Rows keeps it as a list in written order, and Tran builds a map from that list for
 * searching. GetTranslationByKey finds the key in the map and picks the column for the language
 * GamePrefs reports at that moment. TranslationLabel uses this on start, putting the text for its
 * key into the label on its own object. A text is therefore added or corrected in BuildRows alone.
 */
#include "localization/Translations.h"

#include "engine/log.h"
#include "engine/ui.h"
#include "model/GamePrefs.h"

namespace {

using Row = std::pair<std::string, Translations::Translation>;

// Columns in the record's order: EN, PL, ZH, JA, DE.
Row R(const char* key, const char* en, const char* pl, const char* zh, const char* ja,
      const char* de) {
    // The columns are matched by position alone. All six parameters have the same type, so two
    // swapped texts compile without complaint and show up only as the wrong language on screen.
    // Pass "" for a text that is to stay blank, never a null pointer, which cannot be turned into
    // a string.
    return {key, Translations::Translation{en, pl, zh, ja, de}};
}

// Rows that exist only so designers can try out labels; they stay blank in every language.
Row Blank(const char* key) {
    // The row still has to exist: a lookup of "TEST" finds it and returns an empty text, whereas a
    // key with no row would log an error and put "#TEST#" on the label.
    return R(key, "", "", "", "", "");
}

// Keys are what labels and code ask for, so renaming one here breaks each place that still uses
// the old spelling. A key should appear once: the list would keep both rows of a duplicate, but
// the map built from it holds only one. Texts may carry line breaks and a {0} mark, as in "Score
// {0} waves"; the lookup hands these back untouched, so whoever shows the text has to put the
// number in. A translation must keep the mark, or the number has no place to go.
std::vector<Row> BuildRows() {
    return {
        R("MENU_PLAY", "Play", "Graj", "开始游戏", "ゲームする", "Spiel"),
        R("MENU_SETTINGS", "Settings", "Ustawienia", "设置", "設定", "Einstellungen"),
        R("MENU_SETTINGS_SOUNDS", "Sounds", "Dźwięki", "音效", "効果音", "Ton"),
        R("MENU_SETTINGS_MUSIC", "Music", "Muzyka", "音乐", "音楽", "Musik"),
        R("MENU_SETTINGS_VIBRATIONS", "Vibrations", "Wibracje", "振动", "振動", "Vibration"),
        R("MENU_CREDITS", "Credits", "Autorzy", "制作人员", "クレジット", "Mitwirkende"),
        R("MENU_SCORES", "Scores", "Wyniki", "排行榜", "スコア", "Bestenliste"),
        R("MENU_QUIT", "Quit", "Wyjdź", "退出", "終了", "Beenden"),
        R("MENU_BACK", "Back", "Wróć", "返回", "戻る", "Zurück"),
        R("MENU_QUIT_TITLE", "Are you sure?", "Na pewno?", "你确定吗？", "よろしいですか？",
          "Bist du sicher?"),
        R("YES", "Yes", "Tak", "是", "はい", "Ja"),
        R("NO", "No", "Nie", "否", "いいえ", "Nein "),
        R("MENU_GAMEMODE_TITLE", "SELECT PLAY MODE", "WYBIERZ TRYB GRY", "选择游戏模式",
          "プレイモード選択", "SPIELMODUS WÄHLEN"),
        R("SELECT_LANGUAGE_TITLE", "Select language", "Wybierz język", "选择语言", "言語を選択",
          "Wähle die Sprache"),
        R("MENU_DIFFCULT_MODE_BUTT", "Difficult mode", "Poziom trudności", "难度", "難易度",
          "Schwierigkeit"),
        R("SELECT_LANGUAGE_MENU", "Menu", "Menu", "菜单", "メニュー", "Menu"),
        R("MENU_PLAY_TITLE", "Game mode", "Tryb gry", "游戏模式", "ゲームモード", "Spielmodus"),
        R("MENU_CHANGE_LANG", "Change language", "Zmień język", "更改语言", "言語を変更",
          "Sprache ändern"),
        R("GAME_BACK_TO_MENU", "Back to menu", "Wróć do menu", "返回菜单", "メニューへ戻る",
          "Zurück zum Menü"),
        R("GAME_PAUSE", "PAUSE", "PAUZA", "暂停", "ポーズ", "PAUSE"),
        R("GAME_RESUME", "Resume", "Wznów", "继续", "再開", "Weiter"),
        R("GAME_RESET", "Reset", "Od nowa", "重新开始", "リセット", "Neustart"),
        R("GAME_MORE_GAME", "More games", "Więcej gier", "更多游戏", "他のゲーム", "Mehr Spiele"),
        R("GAME_AGAIN", "Again", "Jeszcze raz", "再来一次", "もう一度", "Nochmal"),
        R("STATISTICS_BEST", "best:", "najlepszy:", "最佳：", "ベスト：", "Bestwert:"),
        R("GAME_NOW_CASH", "You have:", "Masz:", "你拥有：", "所持金：", "Du hast:"),
        R("OK", "OK", "OK", "确定", "OK", "OK"),
        R("GAME_HIGHTSCORE", "record", "rekord", "最高纪录", "記録", "Rekord"),
        R("BACK_TO_GAME", "Back to game", "Wróć do gry", "返回游戏", "ゲームに戻る",
          "Zurück zum Spiel"),
        R("MENU_DIFFICULT", "SELECT DIFFICULTY MODE", "WYBIERZ POZIOM TRUDNOŚCI", "选择难度",
          "難易度を選択", "SCHWIERIGKEIT WÄHLEN"),
        R("MENU_DIFFICULT_EASY", "Easy", "Łatwy", "简单", "かんたん", "Einfach"),
        R("MENU_DIFFICULT_NORMAL", "Normal", "Normalny", "普通", "ふつう", "Normal"),
        R("MENU_DIFFICULT_HARD", "Hard", "Trudny", "困难", "むずかしい", "Schwer"),
        R("GAME_TRY_AGAIN", "Try again", "Spróbuj ponownie", "再试一次", "再挑戦",
          "Erneut versuchen"),
        R("GAME_SHARE", "Share", "Udostępnij", "分享", "シェア", "Teilen"),
        R("GAME_LEAVE_THE_GAME", "Leave the game", "Opuść grę", "退出游戏", "ゲームをやめる",
          "Spiel verlassen"),
        R("GAME_KILL", "KILLS", "ZESTRZELENIA", "击落", "撃墜", "ABSCHÜSSE"),
        R("TITLE_PRESENTS", "presents", "przedstawia", "出品", "プレゼンツ", "präsentiert"),
        R("GAME_OVER", "GAME OVER", "KONIEC GRY", "游戏结束", "ゲームオーバー", "SPIEL VORBEI"),
        R("GAME_OVER_SCORE_NEW_BEST", "New best score\n\n{0} waves", "Nowy rekord\n\n{0} fal",
          "新纪录\n\n{0} 波", "新記録\n\n{0} ウェーブ", "Neuer Rekord\n\n{0} welle"),
        R("GAME_OVER_SCORE_NOW", "Score {0} waves", "Wynik {0} fal", "得分 {0} 波",
          "スコア {0} ウェーブ", "Ergebnis {0} Wellen"),
        R("GAME_OVER_SCORE_BEST", "Best score {0} waves", "Najlepszy wynik {0} fal",
          "最佳成绩 {0} 波", "ベスト {0} ウェーブ", "Bestwert {0} Wellen"),
        R("CANT_CONNECT", "can't connect", "brak połączenia", "无法连接", "接続できません",
          "keine Verbindung"),
        R("GAME_WAVE", "Wave", "Fala", "波次", "ウェーブ", "Welle"),
        R("GAME_OVER_WAVE", "Wave:", "Fala:", "波次：", "ウェーブ：", "Welle:"),
        R("GAME_OVER_SCORE", "Score:", "Wynik:", "得分：", "スコア：", "Punkte:"),
        R("GAME_OVER_TIME", "Time:", "Czas:", "时间：", "タイム：", "Zeit:"),
        R("GAME_OVER_EFFECTIVENESS", "Accuracy:", "Celność:", "命中率：", "命中率：",
          "Trefferquote:"),
        R("GAME_OVER_BEST", "Best:", "Rekord:", "最佳：", "ベスト：", "Bestwert:"),
        R("GAME_OVER_DIFFICULT", "Difficult:", "Poziom:", "难度：", "難易度：", "Schwierigkeit:"),
        R("GAME_SCORE", "score", "wynik", "得分", "スコア", "Punkte"),
        R("GAME_NEXT_WAVE", "NEXT WAVE", "NASTĘPNA FALA", "下一波", "次のウェーブ",
          "NÄCHSTE WELLE"),
        R("GAME_HITS", "Hits:", "Trafienia:", "命中：", "命中：", "Treffer:"),
        R("GAME_SHOTS", "Shots:", "Strzały:", "射击数：", "発射数：", "Schüsse:"),
        R("MENU_SCREEN_SIZE", "Screen size", "Rozmiar ekranu", "屏幕尺寸", "画面サイズ",
          "Bildschirmgröße"),
        R("MENU_GAME_MODE", "Select game mode", "Wybierz tryb gry", "选择游戏模式",
          "ゲームモード選択", "Spielmodus wählen"),
        R("MENU_GAME_MODE_WAVES", "Waves", "Fale", "波次", "ウェーブ", "Wellen"),
        R("MENU_GAME_MODE_BBIRDS_100", "100 birds", "100 ptaków", "100 只鸟", "鳥100羽",
          "100 Vögel"),
        // Hits buy extra seconds in this mode, which the texts carry where the literal words would
        // not.
        R("MENU_GAME_MODE_TIME_FOR_BIRDS", "Time for birds", "Czas za ptaki", "打鸟加时",
          "タイム延長", "Zeit für Vögel"),
        R("MENU_GAME_MODE_PASSING_TIME", "Passing time", "Upływ czasu", "倒计时", "制限時間",
          "Gegen die Uhr"),
        R("GAME_BONUS_HIT_2", "DOUBLE HIT", "PODWÓJNE TRAFIENIE", "双重命中", "ダブルヒット",
          "DOPPELTREFFER"),
        R("GAME_BONUS_HIT_3", "TRIPLE HIT", "POTRÓJNE TRAFIENIE", "三重命中", "トリプルヒット",
          "DREIFACHTREFFER"),
        R("GAME_BONUS_HIT_MULTI", "MULTI HIT", "WIELE TRAFIEŃ", "多重命中", "マルチヒット",
          "MEHRFACHTREFFER"),
        R("NICK_YOUR_NICK", "Your nickname", "Twój nick", "你的昵称", "ニックネーム",
          "Dein Nickname"),
        R("NICK_YOUR_AGE", "Your age", "Twój wiek", "你的年龄", "年齢", "Dein Alter"),
        R("NICK_RANDOM", "Random", "Losuj", "随机", "ランダム", "Zufällig"),
        R("SCORES_DIFFICULT", "Difficult mode:", "Poziom trudności:", "难度：", "難易度：",
          "Schwierigkeit:"),
        R("SCORES_LIST_MODE", "List:", "Lista:", "榜单：", "リスト：", "Liste:"),
        R("SCORES_GAME_MODE", "Game mode:", "Tryb gry:", "游戏模式：", "ゲームモード：",
          "Spielmodus:"),
        R("SCORES_ALL", "All", "Wszystkie", "全部", "すべて", "Alle"),
        R("SCORES_LIST_MY", "My", "Moje", "我的", "自分", "Meine"),
        R("SCORES_LIST_7", "Last 7 days", "Ostatnie 7 dni", "最近 7 天", "過去7日間",
          "Letzte 7 Tage"),
        R("SCORES_LIST_30", "Last 30 days", "Ostatnie 30 dni", "最近 30 天", "過去30日間",
          "Letzte 30 Tage"),
        R("MENU_YOUR_NICKNAME", "Your nickname:", "Twój nick:", "你的昵称：", "ニックネーム：",
          "Dein Nickname:"),
        R("LOADING", "LOADING", "ŁADOWANIE", "加载中", "読み込み中", "LADEN"),
        R("OFFLINE", "offline", "offline", "离线", "オフライン", "offline"),
        R("YOU_ARE_OFFLINE", "You are offline!", "Jesteś offline!", "你已离线！",
          "オフラインです！", "Du bist offline!"),
        Blank("TEST5"),
        Blank("TEST4"),
        Blank("TEST3"),
        Blank("TEST2"),
        Blank("TEST1"),
        Blank("TEST"),
        // The screens' own texts.
        R("TITLE_TAP_TO_START", "Tap to start", "Dotknij, aby zacząć", "点击开始",
          "タップしてスタート", "Tippen zum Starten"),
        R("SCORES_MY_PLAYS", "My plays", "Moje gry", "我的成绩", "自分のプレイ", "Meine Spiele"),
        R("SCORES_NO_PLAYS", "No plays yet", "Brak gier", "还没有成绩", "まだプレイがありません",
          "Noch keine Spiele"),
        R("SCORES_SERVICE_UNREADABLE", "The scores service could not be read",
          "Nie udało się odczytać serwisu wyników", "无法读取成绩服务",
          "スコアサービスを読み込めません", "Der Punktedienst konnte nicht gelesen werden"),
        R("SCORES_BOOK_UNREADABLE", "Your score book could not be read",
          "Nie udało się odczytać twoich wyników", "无法读取你的成绩记录",
          "スコア記録を読み込めません", "Dein Punktebuch konnte nicht gelesen werden"),
        R("SCORES_HEAD_PLAYER", "Player", "Gracz", "玩家", "プレイヤー", "Spieler"),
        R("SCORES_HEAD_SCORE", "Score", "Wynik", "分数", "スコア", "Punkte"),
        R("SCORES_HEAD_TIME", "Time", "Czas", "时间", "タイム", "Zeit"),
        R("SCORES_HEAD_WAVE", "Wave", "Fala", "波次", "波", "Welle"),
        R("SCORES_MY_PLAYS_ON", "My plays: on", "Moje gry: wł.", "我的成绩：开",
          "自分のプレイ：オン", "Meine Spiele: an"),
        // Why the nickname screen refused a name.
        R("NICK_REFUSED_BLANK", "Type a nickname first", "Najpierw wpisz nick", "请先输入昵称",
          "ニックネームを入力してください", "Gib zuerst einen Nickname ein"),
        R("NICK_REFUSED_TOO_LONG", "At most 20 characters", "Najwyżej 20 znaków", "最多 20 个字符",
          "20文字までです", "Höchstens 20 Zeichen"),
        R("NICK_REFUSED_CHARACTERS", "A character here cannot be used", "Niedozwolony znak w nicku",
          "含有不能使用的字符", "使えない文字があります", "Ein Zeichen ist nicht erlaubt"),
        R("TURN_YOUR_SCREEN", "Turn your screen", "Obróć ekran", "请旋转屏幕",
          "画面を横にしてください", "Dreh den Bildschirm"),
    };
}

}  // namespace

const std::vector<std::pair<std::string, Translations::Translation>>& Translations::Rows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing. The list keeps the order of BuildRows, which the map
    // does not.
    static const std::vector<Row> rows = BuildRows();
    return rows;
}

const std::map<std::string, Translations::Translation>& Translations::Tran() {
    // Copies the rows into a map sorted by key, also just once. Calling Rows() here makes sure
    // that the list is built first, whichever of the two functions is called first. Because this
    // is a copy, the two tables agree only as long as neither is changed after it is built, which
    // the const on both ensures.
    static const std::map<std::string, Translation> tran(Rows().begin(), Rows().end());
    return tran;
}

// Gives the text for a key in the player's current language. The result is a string of its own, so
// a caller may keep or alter it without touching the table. Keys are compared exactly, case
// included: "menu_play" does not find "MENU_PLAY".
std::string Translations::GetTranslationByKey(const std::string& key) {
    const auto& tran = Tran();
    auto it = tran.find(key);
    if (it == tran.end()) {
        engine::Log::Error("Translation not fount! key = \"" + key + "\"");
        // The marked key stands in for the text, so a missing row is visible on the screen as well
        // as in the log: asking for "MENU_PLAI" shows "#MENU_PLAI#". Callers get no other sign of
        // the failure.
        return "#" + key + "#";
    }
    // Read every time: the language screen changes it while the table's users live on.
    const std::string lang = GamePrefs::GetLanguage();
    // A reference into the static map, so only the one chosen column is copied out, not all five.
    const Translation& t = it->second;
    // An empty column stays empty; showing another language instead would hide the gap.
    if (lang == "PL") return t.PL;
    if (lang == "JA") return t.JA;
    if (lang == "ZH") return t.ZH;
    if (lang == "DE") return t.DE;
    // Serves "EN" and also any language value without a column here. The codes are compared
    // exactly, so "de" in lower case would end up in English too. A further language needs its own
    // test above this line, besides a new column in each row.
    return t.EN;
}

void TranslationLabel::Start() {
    // Objects without a label have nothing to show the text in.
    if (auto* label = gameObject().GetComponent<engine::Label>()) {
        // The text is fetched once, at start, and the label keeps that copy. Changing
        // TranslationKey or the language afterwards does not alter a label already filled, unless
        // something sets its text again. A key without a row leaves the marked key on the label.
        label->text = Translations::GetTranslationByKey(TranslationKey);
    }
}

/*
 * Lets the player type or draw a nickname and pick an age, and stores both through GamePrefs. The
 * nickname is stored only when SaveNickAndBack accepts it, while an age is stored the moment it is
 * picked. A refused name keeps the player here: the reason takes over a label, and Update gives
 * the label back once the field's text differs from the refused one. On a first run, with no
 * stored nickname, Start removes the way out through Cancel.
 */
#include "scenes/GM_SetNick.h"

#include <algorithm>

#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scores/WebServices.h"

namespace {

// Works on its own copy, so the label keeps its plus sign: "60+" becomes "60" and can be compared
// with an age written as a number.
std::string WithoutPlus(std::string s) {
    std::erase(s, '+');
    return s;
}

}  // namespace

GM_SetNick::GM_SetNick()
    : namesList{"Adan",   "Agustin", "Alba",    "Aleida",  "Alysha", "Andrea",  "Angelo", "Anita",
                "Arden",  "Arlie",   "Arthur",  "Aubrey",  "Audra",  "Bailey",  "Barney", "Beatrix",
                "Bella",  "Bennett", "Bernice", "Blair",   "Bonnie", "Boris",   "Brenna", "Bruno",
                "Caleb",  "Camila",  "Carmen",  "Cecil",   "Celia",  "Chester", "Clara",  "Clifton",
                "Colby",  "Cora",    "Dallas",  "Daphne",  "Darius", "Delia",   "Dewey",  "Dina",
                "Dorian", "Doris",   "Duncan",  "Edgar",   "Edith",  "Eldon",   "Elena",  "Elias",
                "Elsie",  "Emery",   "Enid",    "Ernest",  "Esther", "Ezra",    "Felix",  "Fern",
                "Fiona",  "Floyd",   "Gideon",  "Gilda",   "Grady",  "Greta",   "Gus",    "Harvey",
                "Hazel",  "Hector",  "Helga",   "Homer",   "Hugo",   "Ida",     "Ingrid", "Irving",
                "Ivy",    "Jane",    "Jasper",  "Jolene",  "Joyce",  "Judd",    "Julius", "June",
                "Kasey",  "Kendra",  "Kermit",  "Kira",    "Lana",   "Lars",    "Leona",  "Levi",
                "Lila",   "Lionel",  "Lorna",   "Lottie",  "Lucius", "Mabel",   "Malik",  "Marta",
                "Mavis",  "Milo",    "Minnie",  "Mona",    "Myrtle", "Nadia",   "Nell",   "Nestor",
                "Nico",   "Nola",    "Norris",  "Odell",   "Olga",   "Opal",    "Orson",  "Otis",
                "Pablo",  "Pearl",   "Percy",   "Petra",   "Quinn",  "Rafael",  "Reba",   "Rex",
                "Rhoda",  "Rocco",   "Rosa",    "Rufus",   "Sabina", "Selma",   "Silas",  "Sonia",
                "Stella", "Talia",   "Tessa",   "Thea",    "Tilda",  "Tobias",  "Ulric",  "Una",
                "Uriel",  "Ursula",  "Vada",    "Valerie", "Vance",  "Verdie",  "Violet", "Wanetta",
                "Ward",   "Whitley", "Zita"} {}

// An allow-list over single code points: what no test below names is refused. U+00DF, the sharp s,
// passes by the Latin range, while U+00D7, the multiplication sign, is cut out of it.
bool GM_SetNick::IsNickChar(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return true;
    if (c == U' ' || c == U'-' || c == U'_' || c == U'.') return true;
    // German and Polish letters (Latin-1 letters without the two signs, Latin Extended-A).
    if (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7) return true;
    // Lies far above the Latin range tested before, so it needs a test of its own.
    if (c == 0x1E9E) return true;                                // capital sharp s
    // U+30FB, the middle dot, is punctuation inside the kana range and is taken out.
    if (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) return true;  // kana and the long-vowel mark
    if (c >= 0x31F0 && c <= 0x31FF) return true;                 // small katakana
    if (c >= 0x3400 && c <= 0x4DBF) return true;                 // ideographs, extension A
    if (c >= 0x4E00 && c <= 0x9FFF) return true;                 // ideographs
    return false;
}

void GM_SetNick::Start() {
    // Must come before SetRandomNick below, whose click depends on it.
    canPlaySound = GamePrefs::CanPlaySounds();
    std::string nick = GamePrefs::GetNickName();
    if (nickInput) nickInput->SetText(nick);
    if (nick.empty()) {
        // The first run: there is no menu to go back to without a nickname.
        if (cancelButt && saveButt) {
            auto* from = cancelButt->GetComponent<engine::RectTransform>();
            auto* to = saveButt->GetComponent<engine::RectTransform>();
            if (from && to) {
                // An anchored position is measured from the anchors and the pivot, so all four
                // values move together; copying the position alone could put Save somewhere else.
                to->anchorMin = from->anchorMin;
                to->anchorMax = from->anchorMax;
                to->pivot = from->pivot;
                to->anchoredPosition = from->anchoredPosition;
                to->Layout();
            } else {
                saveButt->setLocalPosition(cancelButt->localPosition());
            }
        }
        // Hiding it also turns canLeaveWithoutSaving to false.
        if (cancelButt) cancelButt->SetActive(false);
        SetRandomNick();
    }
    RefreshAgeList();
}

// The index is used unchecked: the list must not be empty, and Range must leave out its upper
// bound. Adding or removing names needs no change here.
void GM_SetNick::SetRandomNick() {
    int i = random().Range(0, int(namesList.size()));
    if (nickInput) nickInput->SetText(namesList[size_t(i)]);
    SudClick();
}

const char* GM_SetNick::RefusalKey(records::NickVerdict verdict) {
    switch (verdict) {
        case records::NickVerdict::Ok:
            return "";
        case records::NickVerdict::Blank:
            return "NICK_REFUSED_BLANK";
        case records::NickVerdict::TooLong:
            return "NICK_REFUSED_TOO_LONG";
        // The player gets one text for these three, as the cure is the same: other characters.
        case records::NickVerdict::InvalidUtf8:
        case records::NickVerdict::Control:
        case records::NickVerdict::BidiControl:
            return "NICK_REFUSED_CHARACTERS";
    }
    return "NICK_REFUSED_CHARACTERS";
}

// Compares the text every frame instead of waiting for an edit, so a name drawn by SetRandomNick
// clears the refusal just as typing does.
void GM_SetNick::Update() {
    // The reason goes as soon as the player changes what it was about.
    if (refusalShown_ && (!nickInput || nickInput->text() != refused_)) {
        if (refusalLab) {
            refusalLab->text = labelText_;
            refusalLab->color = labelColor_;
        }
        refusalShown_ = false;
    }
}

void GM_SetNick::SaveNickAndBack() {
    std::string nick = nickInput ? nickInput->text() : std::string();
    // The same rule as the scores service's, so a stored name is never refused there.
    const records::NickVerdict verdict = records::CheckNick(nick, records::kGameNickMaxCodePoints);
    if (verdict != records::NickVerdict::Ok) {
        SudLock();
        if (refusalLab) {
            // The label's own look is saved only on the first refusal. On a second one in a row
            // the label already shows the red reason, and saving that would lose the original text
            // for good.
            if (!refusalShown_) {
                labelText_ = refusalLab->text;
                labelColor_ = refusalLab->color;
            }
            refusalLab->text = Translations::GetTranslationByKey(RefusalKey(verdict));
            refusalLab->color = engine::Color::Hex(0xb3261e);
            refused_ = nick;
            refusalShown_ = true;
        }
        // Enter took the typing from the field; the next keys are still the name's.
        if (nickInput) engine().FocusInputField(nickInput.get());
        return;
    }
    // Stored before the service is told, because ChangeUserNick is given no name.
    GamePrefs::SetNickName(nick);
    if (!GamePrefs::GetUserKey().empty()) {
        // Fire and forget: the reply does not concern this screen.
        if (auto* ws = engine().FindComponent<WebServices>("WebServices"))
            ws->ChangeUserNick();
        else
            engine::Log::Error(
                "GM_SetNick: no WebServices object; the new nickname reaches the scores service "
                "when the game next renames the player");
    }
    // Reached whether or not the service could be told; the local name counts.
    if (loadingScene) loadingScene->LoadScene("Menu");
}

// Drops what was typed, but an age picked on this visit is already stored.
void GM_SetNick::BackToMenu() {
    if (loadingScene) loadingScene->LoadScene("Menu");
}

void GM_SetNick::SetUserAge(int age) {
    GamePrefs::SetUserAge(age);
    RefreshAgeList();
}

void GM_SetNick::RefreshAgeList() {
    // The age is set as a number but read back as a date, and only the years are subtracted: a
    // stored year 12 below the clock's gives 12, whatever the month.
    int age = engine().clock().Now().year() - GamePrefs::GetUserAge().year();
    std::string text = std::to_string(age);
    engine::Label* chosen = nullptr;
    for (auto& l : ageTextList) {
        if (!l) continue;
        bool same = WithoutPlus(l->text) == text;
        l->color = same ? engine::Color{0, 1, 0, 1} : engine::Color{1, 1, 1, 1};
        if (same) chosen = l.get();
    }
    // Ten steps from age 6 on: 10 gives 0.4, 16 gives 1 and 20 gives 1.4. Used for scrolling only
    // when no label can be centred.
    ageScrollTarget = age >= 7 ? float(age - 6) * 0.1f : 0.f;
    if (!ageScroll) return;
    // A strip holding every age from 5 to 60+ is far longer than ten steps, so
    // the age alone would scroll the green label out of sight; centre it.
    engine::RectTransform* content = ageScroll->content.get();
    auto* view = ageScroll->gameObject().GetComponent<engine::RectTransform>();
    auto* labelRt = chosen ? chosen->gameObject().GetComponent<engine::RectTransform>() : nullptr;
    if (content && view && labelRt) {
        // The scroll position is a share of the hidden width. With content 2000 wide, a view of
        // 400 and a label 700 from the content's left edge, it is (700 - 200) / 1600, about 0.31.
        // Content no wider than the view has nothing to scroll and gets 0, which also avoids a
        // division by zero.
        float range = content->size().x - view->size().x;
        float centre = labelRt->gameObject().localPosition().x - content->rect().x;
        ageScroll->setHorizontalNormalizedPosition(
            range > 0 ? (centre - view->size().x * 0.5f) / range : 0.f);
    } else {
        ageScroll->setHorizontalNormalizedPosition(ageScrollTarget);
    }
}

void GM_SetNick::Play(engine::AudioSource* s) {
    if (!canPlaySound || !s) return;
    s->setPitch(random().Range(0.8f, 1.0f));
    s->Play();
}

void GM_SetNick::SudClick() {
    Play(sudClick.get());
}
void GM_SetNick::SudLock() {
    Play(sudLock.get());
}

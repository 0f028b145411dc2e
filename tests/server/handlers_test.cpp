// The protocol as a client meets it: every operation, every kind of bad
// request and the status it gets, over real HTTP against both stores.
#include "handlers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <mutex>
#include <regex>

#include "scores/WS_Score.h"
#include "support/fake_store.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;

// A valid form for the operation, which the rows then spoil in one place. Any name other than the
// three tested here gets the fields of GetScoresList. The key is not used for CreateUser, which
// has no userKey field.
FormFields BaseForm(const std::string& op, const std::string& key) {
    if (op == "CreateUser") {
        return {{"nick", "Ann"},         {"language", "en-US"},      {"deviceID", "d-1"},
                {"deviceName", "Pixel"}, {"deviceType", "Handheld"}, {"deviceOs", "Android 14"}};
    }
    if (op == "ChangeUserNick") return {{"nick", "Bob"}, {"userKey", key}, {"deviceID", "d-1"}};
    if (op == "AddScore") {
        return {{"gameKey", kGameKey}, {"version", "1"}, {"value1", "1250"},
                {"value2", "75.5"},    {"value3", "3"},  {"difficult", "EASY"},
                {"gameMode", "WAVES"}, {"userKey", key}, {"group1", ""},
                {"group2", ""},        {"group3", ""}};
    }
    return {{"gameKey", kGameKey}, {"version", "1"},      {"userKey", key},      {"top", "100"},
            {"language", ""},      {"difficult", "EASY"}, {"gameMode", "WAVES"}, {"group1", ""},
            {"group2", ""},        {"group3", ""},        {"lastDays", "7"},     {"sortVal1", "1"},
            {"sortVal2", "2"},     {"sortVal3", "3"}};
}

// Replaces the value where the field stands, so the order is kept, and appends the field when it
// is missing. It never makes a second field of the same name; the row that needs one spells out
// its rawBody.
void Set(FormFields& f, const std::string& name, const std::string& value) {
    for (auto& [n, v] : f) {
        if (n == name) {
            v = value;
            return;
        }
    }
    f.emplace_back(name, value);
}

// One request and its expected reply. The form starts as BaseForm for the operation and change
// edits it; an empty reason means that the reply's text isn't compared with a given message.
struct Row {
    std::string name;
    std::string op;  // operation, or a whole path when it starts with '/'
    std::function<void(FormFields&)> change;
    int status;
    std::string reason = {};  // expected text of the reply, when given
    std::string method = "POST";
    std::string contentType = "application/x-www-form-urlencoded";
    std::string rawBody = {};  // sent instead of the form when not empty
};

// Counts copies, not bytes: 32 copies of the three-byte character used below are 96 bytes but 32
// code points, which shows that the nick's limit is in code points.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Captures by copy, because the edit runs long after this function's parameters are gone.
std::function<void(FormFields&)> With(std::string name, std::string value) {
    return [=](FormFields& f) { Set(f, name, value); };
}

// The rows all go to one service, one after another, so an accepted AddScore leaves a play behind.
// The test that runs them counts those plays at the end.
std::vector<Row> Rows() {
    auto none = [](FormFields&) {};
    std::vector<Row> rows = {
        {"create_ok", "CreateUser", none, 200},
        {"create_no_culture", "CreateUser", With("language", ""), 200},
        {"create_nick_kept_with_spaces", "CreateUser", With("nick", "  Ann  "), 200},
        {"create_nick_32_code_points", "CreateUser", With("nick", Repeat("\xe7\x8c\xab", 32)), 200},
        {"create_fields_in_any_order", "CreateUser",
         [](FormFields& f) { std::reverse(f.begin(), f.end()); }, 200},
        {"create_unknown_extra_field_ignored", "CreateUser", With("extra", "1"), 200},
        {"create_nick_empty", "CreateUser", With("nick", ""), 400, "bad field: nick"},
        {"create_nick_only_spaces", "CreateUser", With("nick", "   "), 400, "bad field: nick"},
        {"create_nick_only_ideographic_space", "CreateUser", With("nick", "\xe3\x80\x80"), 400},
        {"create_nick_33_chars", "CreateUser", With("nick", std::string(33, 'a')), 400},
        {"create_nick_control_char", "CreateUser", With("nick", "An\nn"), 400},
        {"create_nick_bad_utf8", "CreateUser", With("nick", "An\xff"), 400},
        {"create_nick_overlong_utf8", "CreateUser", With("nick", "\xc0\xaf"), 400},
        {"create_nick_only_zero_width_space", "CreateUser", With("nick", "\xe2\x80\x8b"), 400,
         "bad field: nick"},
        {"create_nick_right_to_left_override", "CreateUser",
         With("nick",
              "\xe2\x80\xae"
              "Ann"),
         400, "bad field: nick"},
        {"create_language_space", "CreateUser", With("language", "en US"), 400,
         "bad field: language"},
        {"create_language_17", "CreateUser", With("language", std::string(17, 'a')), 400},
        {"create_device_129_bytes", "CreateUser", With("deviceName", std::string(129, 'd')), 400},
        {"create_bad_escape", "CreateUser", none, 400, "", "POST",
         "application/x-www-form-urlencoded",
         "nick=%G1&language=&deviceID=&deviceName=&deviceType=&deviceOs="},
        {"create_field_twice", "CreateUser", none, 400, "", "POST",
         "application/x-www-form-urlencoded",
         "nick=a&nick=b&language=&deviceID=&deviceName=&deviceType=&deviceOs="},

        {"rename_ok", "ChangeUserNick", none, 200},
        {"rename_unknown_key", "ChangeUserNick",
         With("userKey", "00000000-0000-0000-0000-000000000000"), 403, "unknown user key"},
        {"rename_empty_key", "ChangeUserNick", With("userKey", ""), 403},
        {"rename_bad_nick", "ChangeUserNick", With("nick", ""), 400},
        {"rename_nick_right_to_left_isolate", "ChangeUserNick", With("nick", "Bob\xe2\x81\xa7"),
         400, "bad field: nick"},

        {"add_ok", "AddScore", none, 200, ""},
        {"add_decimal_comma", "AddScore", With("value2", "75,5"), 200},
        {"add_exponent", "AddScore", With("value1", "1E+3"), 200},
        {"add_single_precision_time", "AddScore", With("value2", "75.5299987792969"), 200},
        {"add_in_reverse_order", "AddScore",
         [](FormFields& f) { std::reverse(f.begin(), f.end()); }, 200},
        {"add_with_group", "AddScore", With("group1", "league"), 200},
        {"add_unknown_game_key", "AddScore",
         With("gameKey", "11111111-2222-3333-4444-555555555555"), 403, "unknown game key"},
        {"add_game_key_lower_case", "AddScore",
         With("gameKey", "4d586409-2f3e-4ac5-84b2-fc51831ad233"), 403},
        {"add_version_2", "AddScore", With("version", "2"), 400, "bad field: version"},
        {"add_negative", "AddScore", With("value1", "-1"), 400, "bad field: value1"},
        {"add_plus_sign", "AddScore", With("value1", "+5"), 400},
        {"add_hex", "AddScore", With("value1", "0x10"), 400},
        {"add_inf", "AddScore", With("value1", "inf"), 400},
        {"add_nan", "AddScore", With("value1", "nan"), 400},
        {"add_overflow", "AddScore", With("value1", "1E+400"), 400},
        {"add_score_too_high", "AddScore", With("value1", "1E+10"), 400},
        {"add_two_commas", "AddScore", With("value1", "1,5,0"), 400},
        {"add_comma_and_dot", "AddScore", With("value1", "1.5,0"), 400},
        {"add_empty_value", "AddScore", With("value1", ""), 400},
        {"add_time_over_a_day", "AddScore", With("value2", "86401"), 400, "bad field: value2"},
        {"add_fractional_wave", "AddScore", With("value3", "2.5"), 400, "bad field: value3"},
        {"add_wave_too_high", "AddScore", With("value3", "10001"), 400},
        {"add_difficult_lower_case", "AddScore", With("difficult", "easy"), 400,
         "bad field: difficult"},
        {"add_game_mode_empty", "AddScore", With("gameMode", ""), 400, "bad field: gameMode"},
        {"add_group_65", "AddScore", With("group1", std::string(65, 'g')), 400,
         "bad field: group1"},
        {"add_empty_user_key", "AddScore", With("userKey", ""), 403, "unknown user key"},
        {"add_unknown_user_key", "AddScore",
         With("userKey", "ABCDEF01-2345-6789-ABCD-EF0123456789"), 403},
        {"add_malformed_user_key", "AddScore", With("userKey", "abc"), 403},
        {"add_empty_play_id_and_date_are_none", "AddScore",
         [](FormFields& f) {
             // Neither field is in the base form, so both are optional; this row shows that
             // sending them empty is taken like leaving them out, where other malformed values are
             // refused.
             Set(f, "playId", "");
             Set(f, "playedAt", "");
         },
         200},
        {"add_play_id_with_a_space", "AddScore", With("playId", "a b"), 400, "bad field: playId"},
        {"add_play_id_65", "AddScore", With("playId", std::string(65, 'p')), 400,
         "bad field: playId"},
        {"add_played_at_text", "AddScore", With("playedAt", "2026-12-25T10:00:00Z"), 400,
         "bad field: playedAt"},
        {"add_played_at_negative", "AddScore", With("playedAt", "-5"), 400, "bad field: playedAt"},
        {"add_played_at_year_one", "AddScore", With("playedAt", "1"), 400, "bad field: playedAt"},

        {"list_ok", "GetScoresList", none, 200},
        {"list_no_user_key", "GetScoresList", With("userKey", ""), 200},
        {"list_unknown_user_key", "GetScoresList",
         With("userKey", "ABCDEF01-2345-6789-ABCD-EF0123456789"), 200},
        {"list_top_capped", "GetScoresList", With("top", "1000000000000000000000"), 200},
        {"list_negative_sort_number", "GetScoresList",
         [](FormFields& f) {
             // The three sort numbers are accepted or refused as a combination. This row sends 2,
             // -1, 3 and passes, while the base order with only its third number changed, 1, 2,
             // -1, is refused below with sortVal1 named as the bad field.
             Set(f, "sortVal1", "2");
             Set(f, "sortVal2", "-1");
         },
         200},
        {"list_time_first_third_key_unnamed", "GetScoresList",
         [](FormFields& f) {
             // Sends 2, 3, 0, so the third number may be zero. By contrast 3, 2, 3 is refused in
             // the row for an order with no index.
             Set(f, "sortVal1", "2");
             Set(f, "sortVal2", "3");
             Set(f, "sortVal3", "0");
         },
         200},
        {"list_newest_first", "GetScoresList",
         [](FormFields& f) {
             Set(f, "sortVal1", "0");
             Set(f, "sortVal2", "0");
             Set(f, "sortVal3", "0");
         },
         200},
        {"list_order_with_no_index", "GetScoresList", With("sortVal1", "3"), 400,
         "bad field: sortVal1"},
        {"list_score_without_the_wave", "GetScoresList", With("sortVal3", "-1"), 400,
         "bad field: sortVal1"},
        {"list_groups_and_no_mode", "GetScoresList",
         [](FormFields& f) {
             // Groups are given while the mode is left empty, and group1 stays empty too: a list
             // may be narrowed by the later groups alone.
             Set(f, "gameMode", "");
             Set(f, "group2", "club");
             Set(f, "group3", "team");
         },
         200},
        {"list_no_filters", "GetScoresList",
         [](FormFields& f) {
             Set(f, "difficult", "");
             Set(f, "gameMode", "");
         },
         200},
        {"list_top_zero", "GetScoresList", With("top", "0"), 400, "bad field: top"},
        {"list_top_negative", "GetScoresList", With("top", "-5"), 400},
        {"list_top_text", "GetScoresList", With("top", "ten"), 400},
        {"list_days_too_many", "GetScoresList", With("lastDays", "3651"), 400,
         "bad field: lastDays"},
        {"list_days_negative", "GetScoresList", With("lastDays", "-1"), 400},
        {"list_bad_difficult", "GetScoresList", With("difficult", "MEDIUM"), 400,
         "bad field: difficult"},
        {"list_bad_mode", "GetScoresList", With("gameMode", "DUCKS"), 400, "bad field: gameMode"},
        {"list_sort_text", "GetScoresList", With("sortVal1", "a"), 400, "bad field: sortVal1"},
        {"list_version_decimal", "GetScoresList", With("version", "1.0"), 400},
        {"list_language_of_the_game", "GetScoresList", With("language", "pl"), 200},
        {"list_language_outside_the_game", "GetScoresList", With("language", "xx"), 400,
         "bad field: language"},
        {"list_language_culture_code", "GetScoresList", With("language", "en-US"), 400,
         "bad field: language"},
        {"list_unknown_game_key", "GetScoresList",
         With("gameKey", "11111111-2222-3333-4444-555555555555"), 403},

        {"unknown_operation", "DeleteAll", none, 404, "unknown path"},
        {"root_path", "/", none, 404},
        {"operation_without_prefix", "/AddScore", none, 404},
        {"get_on_operation", "AddScore", none, 405, "method not allowed", "GET"},
        {"put_on_operation", "CreateUser", none, 405, "", "PUT"},
        {"post_on_healthz", "/healthz", none, 405, "", "POST"},
        {"text_plain_body", "AddScore", none, 415, "", "POST", "text/plain"},
        {"json_body", "CreateUser", none, 415, "", "POST", "application/json"},
        {"no_content_type", "CreateUser", none, 415, "", "POST", ""},
        {"content_type_with_charset", "CreateUser", none, 200, "", "POST",
         "application/x-www-form-urlencoded; charset=utf-8"},
    };
    // Every field of every operation is required.
    for (std::string op : {"CreateUser", "ChangeUserNick", "AddScore", "GetScoresList"}) {
        // Only the field names matter here, so any key will do. The forms have 6, 3, 11 and 14
        // fields, which adds 34 rows; a field added to BaseForm gets its row without further work,
        // and so must be a required one.
        for (const auto& [field, value] : BaseForm(op, "K")) {
            rows.push_back({op + "_missing_" + field, op,
                            [field = field](FormFields& f) {
                                // The name is copied into the closure, as the form it comes from
                                // is gone by the time the row runs. Taking the field out differs
                                // from sending it empty, which some fields allow.
                                f.erase(std::remove_if(f.begin(), f.end(),
                                                       [&](auto& p) { return p.first == field; }),
                                        f.end());
                            },
                            400, "missing field: " + field});
        }
    }
    return rows;
}

// The parameter picks the store behind the service, so both must give the same answers to the same
// requests.
class ProtocolTest : public ::testing::TestWithParam<Backend> {};

// One service and one user serve all the rows. The key has to be a real one from CreateUser, since
// rows that expect 200 from AddScore or ChangeUserNick would otherwise get 403.
TEST_P(ProtocolTest, EveryRequestGetsItsStatusAndAnXmlReply) {
    TestService svc(GetParam());
    std::string key = svc.CreateUser("Player");
    ASSERT_FALSE(key.empty());
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // A row whose op starts with a slash is sent to that path as it stands, with the form of
        // GetScoresList as its body; the other rows get the service's prefix.
        std::string path = row.op[0] == '/' ? row.op : "/Services/Score.asmx/" + row.op;
        std::string opName = row.op[0] == '/' ? "GetScoresList" : row.op;
        FormFields form = BaseForm(opName, key);
        row.change(form);
        // A rawBody goes out byte for byte, which lets a row send a broken escape or a repeated
        // field that the encoded form wouldn't contain.
        std::string body = row.rawBody.empty() ? EncodeForm(form) : row.rawBody;
        Response r = Request(svc.port(), row.method, path, body, row.contentType);
        EXPECT_EQ(r.status, row.status);
        if (r.status == 200 && row.op == "/healthz") continue;
        EXPECT_EQ(r.headers["content-type"], "text/xml; charset=utf-8");
        std::string text;
        // Refusals are wrapped in the same string element as results, so this holds for the error
        // rows as well, and text is what the reason is compared with.
        EXPECT_TRUE(ReadStringElement(r.body, &text)) << r.body;
        if (!row.reason.empty()) {
            EXPECT_EQ(text, row.reason);
        }
        if (row.status == 200 && opName == "CreateUser") {
            // The reply is the new user key in GUID form: 8, 4, 4, 4 and 12 digits with four
            // hyphens between them make 36 characters.
            EXPECT_EQ(text.size(), 36u);
        }
        if (row.status == 200 && (opName == "AddScore" || opName == "ChangeUserNick")) {
            // Success is an empty string; a message in the element would mean a refusal.
            EXPECT_EQ(text, "");
        }
        if (row.status == 200 && opName == "GetScoresList") {
            EXPECT_TRUE(records::ParseContent(text).has_value());
        }
    }
    // Of all the plays above, only the accepted ones were stored.
    scores::ListRequest all;
    all.gameKey = kGameKey;
    all.top = 100;
    all.sortVal[0] = all.sortVal[1] = all.sortVal[2] = 0;
    int stored = 0;
    svc.store().ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 100,
                          [&](const scores::ScannedPlay&) {
                              ++stored;
                              return true;
                          });
    // The AddScore rows that expect 200: the plain one, the decimal comma, the exponent, the long
    // fraction, the reversed order, the group, and the empty playId and playedAt. Adding another
    // accepted row means raising this number, and it must stay below the scan's limit of 100.
    EXPECT_EQ(stored, 7);
}

TEST_P(ProtocolTest, ListReplyReadsBackAsTheRecords) {
    TestService svc(GetParam());
    // The nick mixes XML's special characters, the quotes that JSON must escape and a letter
    // outside ASCII, so that both layers of escaping are put to work in one reply.
    std::string nick = "A&B <\"x\"> \xc5\x81";
    std::string key = svc.CreateUser(nick, "pl-PL");
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(svc.AddScore(key, "1250", "75,5", "3", "HARD", "BBIRDS_100"), 200);
    FormFields list = BaseForm("GetScoresList", key);
    // The list must ask for the same difficulty and mode as the play just added; the base form's
    // EASY and WAVES would filter it out.
    Set(list, "difficult", "HARD");
    Set(list, "gameMode", "BBIRDS_100");
    Response r = PostForm(svc.port(), "GetScoresList", list);
    ASSERT_EQ(r.status, 200);

    std::string text;
    ASSERT_TRUE(ReadStringElement(r.body, &text));
    std::optional<WS_Content> content = records::ParseContent(text);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->scores.size(), 1u);
    WS_Score want;
    // Compared to the tick with the service's own clock, which works because the test clock isn't
    // moved between the play and this line.
    want.createdDate = svc.clock().ticks.load();
    want.language = "pl-PL";
    want.value1 = 1250;
    want.value2 = 75.5;
    want.value3 = 3;
    want.difficult = "HARD";
    want.gameMode = "BBIRDS_100";
    want.userNick = nick;
    // The list was asked for with the key of the user who made the play, which is what marks the
    // record as the caller's own.
    want.myScore = true;
    EXPECT_EQ(content->scores[0], want);
    // Every member is there, in the records' order.
    EXPECT_EQ(records::Dump(records::ToJson(*content)), text);

    // A client that takes the element's inner markup as it stands, escapes
    // and all, still has a JSON document in hand.
    std::smatch m;
    // The pattern uses [\s\S] because a dot doesn't match line breaks in this regex grammar. The
    // match points into r.body, so the reply must stay alive while m is read.
    ASSERT_TRUE(std::regex_search(r.body, m, std::regex("<string>([\\s\\S]*)</string>")));
    std::optional<WS_Content> raw = records::ParseContent(m[1].str());
    ASSERT_TRUE(raw.has_value());
    // Only the ampersand and the angle brackets are still entities. The quotes stay plain in the
    // markup; were they written as entities too, the JSON would lose its string marks and not
    // parse.
    EXPECT_EQ(raw->scores[0].userNick, "A&amp;B &lt;\"x\"&gt; \xc5\x81");
}

// The service listens on two ports. The public one answers /healthz but not /metrics; the other
// answers both and knows none of the operations.
TEST_P(ProtocolTest, HealthAndMetrics) {
    TestService svc(GetParam());
    EXPECT_EQ(Request(svc.port(), "GET", "/healthz", "", "").status, 200);
    svc.CreateUser("Ann");
    // Lacks all fields but one, so it is refused with 400 and gives the counter of failed AddScore
    // calls something to count.
    PostForm(svc.port(), "AddScore", {{"gameKey", kGameKey}});
    // The counters are the operators' business, not the public's.
    EXPECT_EQ(Request(svc.port(), "GET", "/metrics", "", "").status, 404);
    EXPECT_EQ(Request(svc.metricsPort(), "GET", "/healthz", "", "").status, 200);
    EXPECT_EQ(Request(svc.metricsPort(), "POST", "/Services/Score.asmx/CreateUser",
                      EncodeForm(BaseForm("CreateUser", "")))
                  .status,
              404);
    Response m = Request(svc.metricsPort(), "GET", "/metrics", "", "");
    ASSERT_EQ(m.status, 200);
    // The single user created above accounts for this 1. The CreateUser sent to the metrics port
    // got 404 and must not show up here, nor may another user be created earlier in the test.
    EXPECT_NE(m.body.find("skarnel_requests_total{operation=\"CreateUser\",status=\"200\"} 1"),
              std::string::npos)
        << m.body;
    EXPECT_NE(m.body.find("skarnel_requests_total{operation=\"AddScore\",status=\"400\"} 1"),
              std::string::npos);
    // Histogram buckets are cumulative, so the one for +Inf counts all requests of the operation,
    // however long they took.
    EXPECT_NE(
        m.body.find(
            "skarnel_request_duration_seconds_bucket{operation=\"CreateUser\",le=\"+Inf\"} 1"),
        std::string::npos);
}

// Covers the whole suite, including the tests defined further down, because googletest expands the
// parameters only when the program starts its tests.
INSTANTIATE_TEST_SUITE_P(Backends, ProtocolTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

// The outbox's half of the protocol: a play sent again under its id is
// acknowledged without a second row, and a play keeps its own date within
// the window.
TEST_P(ProtocolTest, PlayIdsDropRepeatsAndPlaysKeepTheirDates) {
    TestService svc(GetParam());
    std::string ann = svc.CreateUser("Ann"), bob = svc.CreateUser("Bob");
    ASSERT_FALSE(ann.empty());
    ASSERT_FALSE(bob.empty());
    // Read once and used for both the dates sent and those expected, so the clock must stand still
    // throughout the test.
    const int64_t now = svc.clock().ticks.load();
    // A day in ticks: 86,400 seconds times 10,000,000 ticks of 100 ns each.
    constexpr int64_t kDay = 864000000000;
    const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // Each value1 serves as a tag by which the play is found in the store afterwards, so a new row
    // needs a number of its own unless it shares one on purpose.
    struct Row {
        const char* name;
        std::string key;
        std::string value1;
        std::string playId, playedAt;
        int status;
        std::string reason = {};
    } rows[] = {
        {"first_send", ann, "1", id, "", 200},
        {"repeat_after_a_lost_reply", ann, "1", id, "", 200},
        {"repeat_with_other_values_is_still_the_same_play", ann, "2", id, "", 200},
        {"another_player_may_use_the_same_id", bob, "3", id, "", 200},
        {"no_id_twice_is_two_plays", ann, "4", "", "", 200},
        {"no_id_twice_is_two_plays_again", ann, "4", "", "", 200},
        {"three_days_old", ann, "5", "p5", std::to_string(now - 3 * kDay), 200},
        {"clock_ahead_reads_as_now", ann, "6", "p6", std::to_string(now + kDay), 200},
        {"older_than_thirty_days", ann, "7", "p7", std::to_string(now - 31 * kDay), 400,
         "bad field: playedAt"},
    };
    // The order matters: the repeats only mean something once first_send has stored the play under
    // its id.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FormFields f = AddScoreFields(row.key, row.value1, "1", "1");
        // An empty playId or playedAt in the row leaves the field out of the request altogether,
        // as a client without an outbox would.
        if (!row.playId.empty()) f.emplace_back("playId", row.playId);
        if (!row.playedAt.empty()) f.emplace_back("playedAt", row.playedAt);
        Response r = PostForm(svc.port(), "AddScore", f);
        EXPECT_EQ(r.status, row.status);
        std::string text;
        EXPECT_TRUE(ReadStringElement(r.body, &text));
        if (!row.reason.empty()) {
            EXPECT_EQ(text, row.reason);
        }
    }
    // A multimap, because the two plays sent without an id share value1 and both have to be
    // counted.
    std::multimap<double, int64_t> stored;  // value1 -> date
    svc.store().ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 100,
                          [&](const scores::ScannedPlay& p) {
                              stored.emplace(p.value1, p.createdTicks);
                              return true;
                          });
    // Three sends under one id left a single row with the first values: 1 is there once and 2 not
    // at all. The same id from the other player is a separate play, so 3 is stored, and without an
    // id nothing is dropped, so 4 is there twice.
    EXPECT_EQ(stored.count(1), 1u);
    EXPECT_EQ(stored.count(2), 0u);
    EXPECT_EQ(stored.count(3), 1u);
    EXPECT_EQ(stored.count(4), 2u);
    ASSERT_EQ(stored.count(5), 1u);
    EXPECT_EQ(stored.find(5)->second, now - 3 * kDay);
    ASSERT_EQ(stored.count(6), 1u);
    // Sent with a date one day ahead and stored with the service's present time, while the
    // three-day-old play above kept the date it was sent with.
    EXPECT_EQ(stored.find(6)->second, now);
    EXPECT_EQ(stored.count(7), 0u);
}

// A list that runs past the store's time budget is stopped and answered 503
// with Retry-After, on both stores, rather than holding a worker for seconds.
TEST_P(ProtocolTest, AListPastItsTimeBudgetIsBusy) {
    // Declared before the store so that it is destroyed after it, and the folder outlasts the open
    // database.
    TempDir dir;
    std::string url = FreshStoreUrl(GetParam(), dir);
    scores::StoreOptions options;
    options.connections = 2;
    options.readBudget = std::chrono::milliseconds(1);
    std::unique_ptr<scores::Store> store = scores::OpenStore(url, options);
    TestClock clock;
    scores::ScoresService service(*store, NoLimits(), clock.Clock());
    scores::Metrics metrics;
    scores::Handlers handlers(service, {kGameKey}, metrics);
    // One play through the service makes the game and the user rows; then
    // enough plays of that one player straight into the table that the
    // scan, looking for a second player to fill the list, reads far longer
    // than a millisecond.
    scores::CreateUserRequest u;
    u.nick = "Ann";
    std::string key = service.CreateUser(u).text;
    scores::AddScoreRequest p;
    p.gameKey = kGameKey;
    p.userKey = key;
    p.difficult = "EASY";
    p.gameMode = "WAVES";
    // Fatal, because the rows inserted below refer to the game and the user that this call and the
    // one before it created.
    ASSERT_EQ(service.AddScore(p).outcome, scores::Outcome::kOk);
    // Both ids are 1, as these are the first game and the first user in a fresh store. The counter
    // x serves as date and as score, so the plays are dated at ticks 1 to 100,000.
    const std::string fill =
        "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
        "game_mode, group1, group2, group3) SELECT 1, 1, x, x, 1, 1, 'EASY', 'WAVES', '', '', '' ";
    if (GetParam() == Backend::kSqlite) {
        sqlite3* db = nullptr;
        // Dropping the first seven characters of the URL leaves the file path that SQLite expects.
        // This is a second connection to the file the store has open, and it is closed again
        // before the list is asked for.
        ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
        // Counts with a recursive query, since generate_series isn't built into the SQLite library
        // as it is into PostgreSQL. The step from 99,999 yields the last row, 100,000.
        std::string sql =
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) " +
            fill + "FROM c";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        PgCluster::Shared().Query(url, fill + "FROM generate_series(1, 100000) x");
    }
    FormFields f = BaseForm("GetScoresList", key);
    // With the base form's seven days, the inserted plays, dated at the very start of the
    // calendar, would fall outside the window and the scan would have little to read.
    Set(f, "lastDays", "0");
    std::string body = EncodeForm(f);
    scores::HttpRequestView view;
    view.method = "POST";
    view.target = "/Services/Score.asmx/GetScoresList";
    view.contentType = "application/x-www-form-urlencoded";
    view.body = body;
    view.clientAddress = "203.0.113.5";
    auto began = std::chrono::steady_clock::now();
    // Called directly, without a server in between, so the time measured is that of the handler
    // and the store.
    scores::HttpReply reply = handlers.Handle(view);
    EXPECT_EQ(reply.status, 503);
    // Far above the budget of one millisecond to allow for a slow machine, yet low enough to show
    // that the scan was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    bool retry = false;
    for (const auto& [name, value] : reply.headers) retry = retry || name == "Retry-After";
    EXPECT_TRUE(retry);
}

// While every store worker is busy and the queue is full, a list that needs
// the store is refused at once, and /healthz still answers.
TEST(Handlers, AFullStoreQueueIsBusyAtOnceAndHealthNeverWaits) {
    FakeStore store;
    // Shuts the gate, so that store calls wait until Open; this keeps the single worker busy for
    // as long as the test needs.
    store.Close();
    TestClock clock;
    scores::ScoresService service(store, NoLimits(), clock.Clock(), 0);
    scores::Metrics metrics;
    scores::HandlerOptions options;
    // One worker and one place in the queue: the first list occupies the worker, the second the
    // queue, and the third finds no room.
    options.storeWorkers = 1;
    options.storeQueue = 1;
    scores::Handlers handlers(service, {kGameKey}, metrics, options);
    std::string body = EncodeForm(BaseForm("GetScoresList", ""));
    scores::HttpRequestView list;
    list.method = "POST";
    list.target = "/Services/Score.asmx/GetScoresList";
    list.contentType = "application/x-www-form-urlencoded";
    list.body = body;
    std::mutex mutex;
    std::vector<int> statuses;
    // Called from the worker's thread, hence the lock around the shared vector.
    auto record = [&](scores::HttpReply r) {
        std::lock_guard lock(mutex);
        statuses.push_back(r.status);
    };
    handlers.Handle(list, record);  // on the worker, held at the gate
    // Without this wait the first list might still be in the queue when the second arrives, and
    // the second would be refused instead of the third.
    ASSERT_TRUE(store.WaitForWaiting(1));
    handlers.Handle(list, record);  // waits in the queue
    // This form returns the reply itself. With the gate shut, it can only come back because the
    // list was refused without waiting for the store.
    scores::HttpReply full = handlers.Handle(list);
    EXPECT_EQ(full.status, 503);
    ASSERT_FALSE(full.headers.empty());
    EXPECT_EQ(full.headers[0].first, "Retry-After");
    scores::HttpRequestView health;
    health.method = "GET";
    health.target = "/healthz";
    // Asked while the worker is held and the queue is full, so the answer can't have gone through
    // either of them.
    EXPECT_EQ(handlers.Handle(health).status, 200);
    store.Open();
    // Has to come after Open, or the held list could not finish. Both accepted lists must have
    // been answered by the time it returns, as statuses is then read without the lock.
    handlers.StopWork();
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
}

}  // namespace

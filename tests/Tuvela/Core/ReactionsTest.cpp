#include "Rig.h"

#include <QDirIterator>

namespace tuvela::test {
namespace {

using Phase = Conductor::Phase;

enum class State { off, here, live };

const char* name(State s) { return s == State::off ? "off" : s == State::here ? "here" : "live"; }

// What one settings change did.
struct Seen {
    bool hotKey = false;
    bool recorder = false;     // the recorder started anew (its next line opens a new file)
    bool recogniser = false;   // the kept recogniser was dropped (or replaced)
    bool restarted = false;    // listening went off and on again
    bool brainDropped = false;
    bool brainMade = false;    // a new brain was made (warmed) afterwards
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{hotKey " << s.hotKey << ", recorder " << s.recorder << ", recogniser " << s.recogniser
               << ", restarted " << s.restarted << ", brainDropped " << s.brainDropped << ", brainMade "
               << s.brainMade << "}";
}

int segments(Rig& rig) {
    rig.records->add(QStringLiteral("probe"));
    rig.records->settle();
    int count = 0;
    QDirIterator it(rig.records->root(), {"*.jsonl"}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

struct Reacting {
    Rig rig;
    int preparings = 0;

    explicit Reacting(State state) {
        Settings settings;
        settings.talk = Talk::mac;
        settings.recognizer = RecognizerKind::server;
        settings.records = QString(); // kept here, never sent
        rig.store(settings);
        rig.setKey("gemini", "live-key");
        rig.installed = {BrainKind::codex, BrainKind::claude};
        rig.make();
        rig.c().startRecords();
        rig.listen();
        if (state != State::here)
            rig.c().turnOff();
        if (state == State::live) {
            rig.change([](Settings& s) { s.talk = Talk::gemini; });
            rig.listen();
            EXPECT_TRUE(rig.c().isTalking());
        }
        EXPECT_TRUE(spinUntil([&] { return rig.conductor().brain() != nullptr; }));
        Phase last = rig.phase();
        QObject::connect(&rig.c().pulse(), &Pulse::changed, [this, last]() mutable {
            const Phase now = rig.phase();
            if (now == Phase::preparing && last != Phase::preparing)
                ++preparings;
            last = now;
        });
    }

    Seen change(const std::function<void(Settings&)>& edit) {
        Seen seen;
        const int files = segments(rig);
        const Recognizer* recognizer = rig.c().recognizer();
        auto brain = rig.brains.isEmpty() ? nullptr : rig.brains.back();
        const int brains = int(rig.brains.size());
        const int hotKeys = rig.hotKeys;
        Settings next = rig.c().settings();
        edit(next);
        rig.c().setSettings(next);
        spinUntil([&] { return rig.phase() != Phase::preparing; });
        rig.settle();
        EXPECT_EQ(Settings::load(*rig.defaults), next) << "saved at once";
        seen.hotKey = rig.hotKeys != hotKeys;
        seen.recorder = segments(rig) != files;
        seen.recogniser = rig.c().recognizer() != recognizer;
        seen.restarted = preparings > 0;
        seen.brainDropped = brain && brain->stops > 0;
        seen.brainMade = int(rig.brains.size()) > brains;
        return seen;
    }
};

// One field at a time, in each of the three states: what the change sets off.
TEST(ControllerReactions, EachFieldInEachState) {
    using Edit = std::function<void(Settings&)>;
    const Seen none{};
    auto seen = [](std::initializer_list<const char*> what) {
        Seen s;
        for (const char* w : what) {
            const std::string word = w;
            s.hotKey |= word == "hotKey";
            s.recorder |= word == "recorder";
            s.recogniser |= word == "recogniser";
            s.restarted |= word == "restarted";
            s.brainDropped |= word == "dropped";
            s.brainMade |= word == "made";
        }
        return s;
    };
    struct Case {
        const char* field;
        Edit edit;
        Seen off, here, live;
    };
    const Seen brainOff = seen({"recorder", "dropped"});
    const Seen brainHere = seen({"recorder", "dropped", "made"});
    const Seen brainLive = seen({"recorder", "dropped", "made", "restarted"});
    const Seen hearingOff = seen({"recogniser"});
    const Seen hearingHere = seen({"recogniser", "restarted"});
    const Case cases[] = {
        {"hotKey", [](Settings& s) { s.hotKey = HotKey::control; }, seen({"hotKey"}), seen({"hotKey"}), seen({"hotKey"})},
        {"records", [](Settings& s) { s.records = "elsewhere"; }, seen({"recorder"}), seen({"recorder"}),
         seen({"recorder"})},
        // A live talk hears early with the on-device model; back on this computer the kept one is of
        // another kind than the settings name.
        {"talk", [](Settings& s) { s.talk = s.talk == Talk::mac ? Talk::gemini : Talk::mac; }, seen({"recorder"}),
         seen({"recorder", "recogniser", "restarted"}), seen({"recorder", "recogniser", "restarted"})},
        {"brain", [](Settings& s) { s.brain = BrainKind::claude; }, brainOff, brainHere, brainLive},
        {"models", [](Settings& s) { s.models["codex"] = models(BrainKind::codex).value(1).id; }, brainOff, brainHere,
         brainLive},
        {"efforts", [](Settings& s) { s.efforts["codex"] = Effort::medium; }, brainOff, brainHere, brainHere},
        {"recognizer", [](Settings& s) { s.recognizer = RecognizerKind::parakeet; }, hearingOff, hearingHere,
         hearingOff},
        {"language", [](Settings& s) { s.language = "ru"; }, hearingOff, hearingHere, hearingOff},
        {"serverURL", [](Settings& s) { s.serverURL = "http://127.0.0.1:1/v1"; }, hearingOff, hearingHere,
         hearingOff},
        {"serverModel", [](Settings& s) { s.serverModel = "whisper-1"; }, hearingOff, hearingHere, hearingOff},
        {"liveSpeaks", [](Settings& s) { s.liveSpeaks = false; }, none, none, none},
        {"liveVoices", [](Settings& s) { s.liveVoices["gemini"] = LiveServices::women(LiveService::gemini).value(1); },
         none, seen({"restarted"}), seen({"restarted"})},
        {"brainHost", [](Settings& s) { s.brainHost = "box"; }, seen({"dropped"}), seen({"dropped", "made"}),
         seen({"dropped", "made"})},
        {"folders", [](Settings& s) { s.folders = {"/notes"}; }, seen({"dropped"}), seen({"dropped", "made"}),
         seen({"dropped", "made"})},
        {"hosts", [](Settings& s) { s.hosts = "box"; }, seen({"dropped"}), seen({"dropped", "made"}),
         seen({"dropped", "made"})},
        {"rules", [](Settings& s) { s.rules = "- be brief"; }, none, none, none},
        {"speak", [](Settings& s) { s.speak = true; }, none, none, none},
    };
    for (const Case& c : cases)
        for (State state : {State::off, State::here, State::live}) {
            SCOPED_TRACE(std::string(c.field) + " while " + name(state));
            Reacting r(state);
            const Seen got = r.change(c.edit);
            const Seen& want = state == State::off ? c.off : state == State::here ? c.here : c.live;
            EXPECT_EQ(got, want);
            if (state == State::live && std::string(c.field) == "liveSpeaks") {
                EXPECT_FALSE(r.rig.c().talk()->speaks());
            }
            if (state != State::off) {
                EXPECT_NE(r.rig.phase(), Phase::off) << "listening stays on";
            }
        }
}

TEST(ControllerReactions, AnEqualValueSavesNothingAndSetsOffNothing) {
    Rig rig;
    rig.make();
    int changes = 0;
    QObject::connect(&rig.c(), &Controller::changed, [&] { ++changes; });
    rig.c().setSettings(rig.c().settings());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(QFile::exists(rig.defaults->file()));
}

} // namespace
} // namespace tuvela::test

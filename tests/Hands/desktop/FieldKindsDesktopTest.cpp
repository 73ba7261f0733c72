// One Ukrainian text typed by element number into each kind of field a desktop has, through
// the whole body, and seen there: a GTK entry, a Qt line edit, a terminal (whose shell then runs
// it on `press return`), a browser page's field, a code editor's text area, and a terminal with
// no accessibility at all, typed into without a number (the text goes key by key there).
#include "Hands/Mac.h"
#include "MacKit/Input.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using namespace tuvela;
using namespace tuvela::test;

namespace {

const QString typed = QString::fromUtf8("п'ять — №1");

struct Kind {
    const char* name;
    // The program and its arguments; `folder` is a temporary folder of the row's own.
    std::function<std::pair<QString, QStringList>(const QString& folder)> start;
    // The field's line in the element list; none for a program that lists no elements, typed
    // into without a number.
    QString line;
    // A terminal: the text typed is a command, and `press return` runs it.
    bool runs = false;
    // For a program the list cannot tell ready: a file in the folder its shell writes before
    // each prompt. A user types once the prompt is there; keys typed into a shell still starting
    // are not what this row is about.
    QString ready;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

// Asks for the process's windows to come to the front; whether one of them is there.
bool inFront(const Platform& platform, qint64 pid) {
    for (const auto& w : platform.windows->windows())
        if (w.pid == pid)
            platform.windows->activate(w.id);
    auto front = platform.windows->front();
    return front && front->pid == pid;
}

QString page(const QString& folder) {
    QFile file(folder + "/note.html");
    if (file.open(QIODevice::WriteOnly))
        file.write(R"(<!doctype html><meta charset="utf-8"><title>Note</title>
<label>Message <input id="message" size="40"></label>)");
    return QUrl::fromLocalFile(file.fileName()).toString();
}

QStringList browser(const QString& folder) {
    return browserArguments(folder + "/profile") << page(folder);
}

const Kind kinds[] = {
    {"gtk-entry", [](const QString&) { return std::pair{QString("/usr/bin/python3"), QStringList{TUVELA_GTK_WINDOW, "3", "Kinds"}}; },
     "field \"Name:\""},
    {"qt-line-edit", [](const QString&) { return std::pair{QString(TUVELA_AX_QT_WINDOW), QStringList()}; },
     "field \"Name\""},
    {"terminal",
     [](const QString& folder) {
         return std::pair{QString("lxterminal"), QStringList{"--no-remote", "--working-directory=" + folder,
                                                             "--command=bash --norc --noprofile"}};
     },
     "field", true},
    {"browser-field", [](const QString& folder) { return std::pair{QString("chromium"), browser(folder)}; },
     "field \"Message\""},
    {"code-editor",
     [](const QString& folder) {
         return std::pair{QString("geany"), QStringList{"--new-instance", "--no-session", "--no-plugins",
                                                        "--config=" + folder + "/geany", folder + "/code.txt"}};
     },
     "field"},
    {"xterm",
     [](const QString& folder) {
         return std::pair{QString("xterm"), QStringList{"-fa", "Monospace", "-e", "bash", "-c",
                                                        "cd '" + folder + "' && PROMPT_COMMAND='> ready' exec bash --norc --noprofile"}};
     },
     QString(), true, "ready"},
};

} // namespace

class FieldKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(FieldKinds, TheTypedTextArrives) {
    TUVELA_NEEDS_DESKTOP();
    static Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                     clock, MacTiming{}, QStringList());
    const Kind& kind = GetParam();
    QTemporaryDir folder;
    const auto [program, arguments] = kind.start(folder.path());
    const QString out = folder.filePath("out.txt");
    QFile(folder.filePath("code.txt")).open(QIODevice::WriteOnly);
    std::optional<StandIn> started;
    started.emplace(program, arguments);
    const qint64 pid = started->pid();
    ASSERT_GT(pid, 0) << program.toStdString();

    // In front, and read until the field is listed.
    Observation seen;
    std::optional<std::int64_t> field;
    const QRegularExpression line("\\n(\\d+) " + QRegularExpression::escape(kind.line) + "( |\\n)");
    ASSERT_TRUE(spinUntil([&] {
        if (!inFront(platform, pid))
            return false;
        if (!kind.ready.isEmpty() && !QFile::exists(folder.filePath(kind.ready)))
            return false;
        seen = run(mac->observe(false));
        if (kind.line.isEmpty())
            return true;
        const auto match = line.match(seen.state);
        field = match.hasMatch() ? std::optional(match.captured(1).toLongLong()) : std::nullopt;
        return field.has_value();
    }, 40000)) << seen.state.toStdString();

    const QString text = kind.runs ? "printf '%s\\n' \"" + typed + "\" > out.txt" : typed;
    const QString answer = run(mac->perform(Command::Type{text, field}));
    // Where the program shows no text, the body can only say that it sent the keys.
    if (kind.line.isEmpty())
        EXPECT_EQ(answer, Mac::hidden);
    else
        EXPECT_FALSE(answer.startsWith("failed") || answer.startsWith("not confirmed")) << answer.toStdString() << "\n"
                                                                                       << seen.state.toStdString();
    Observation after;
    EXPECT_TRUE(spinUntil([&] {
        after = run(mac->observe(true));
        return kind.line.isEmpty() || after.state.contains(typed);
    }, 10000)) << answer.toStdString() << "\n" << after.state.toStdString();
    if (after.jpeg) {
        QDir().mkpath(TUVELA_PICTURES);
        QImage::fromData(*after.jpeg, "JPEG").save(QStringLiteral(TUVELA_PICTURES "/field-%1.png").arg(kind.name));
    }
    if (kind.runs) {
        EXPECT_EQ(run(mac->perform(Command::Press{"return"})), "pressed");
        QString written;
        EXPECT_TRUE(spinUntil([&] {
            QFile file(out);
            written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return !written.isEmpty();
        }, 10000));
        EXPECT_EQ(written, typed + "\n");
    }
    started.reset();
    // A browser's helpers may write into its profile for a moment after it ended.
    spinUntil([&] { return folder.remove(); }, 10000);
}

INSTANTIATE_TEST_SUITE_P(Desktop, FieldKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove('-');
                             return name.toStdString();
                         });

namespace {

// The first text field in the tree below `node`, depth first, that is no password field.
std::optional<AXNode> findField(const AXNode& node, int depth = 0) {
    if (AXNode::fields().contains(node.role()) && !node.isSecure())
        return node;
    if (depth > 25)
        return std::nullopt;
    for (const AXNode& child : node.nodes("AXChildren"))
        if (auto found = findField(child, depth + 1))
            return found;
    return std::nullopt;
}

} // namespace

// A field tells of the text that arrives in it: its watch wakes for the typed keys, and stays
// quiet while nothing is typed.
TEST(FieldWatch, TellsOfTheTextThatArrives) {
    TUVELA_NEEDS_DESKTOP();
    static Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"gtk", "/usr/bin/python3", {TUVELA_GTK_WINDOW, "3", "Watched"}},
        {"qt", TUVELA_AX_QT_WINDOW, {}},
    };
    AtspiSystem system;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn started(c.program, c.arguments);
        const qint32 pid = qint32(started.pid());
        std::optional<AXNode> field;
        ASSERT_TRUE(spinUntil([&] {
            if (!inFront(platform, pid))
                return false;
            field = findField(system.application(pid));
            return field.has_value();
        }, 20000));
        ASSERT_TRUE(field->set("AXFocused", AXValue(true)));
        ASSERT_TRUE(spinUntil([&] { return field->boolean("AXFocused"); }, 10000));
        const std::shared_ptr<AXTextWatch> watch = field->watchText();
        ASSERT_NE(watch, nullptr);
        // What the focus itself moved is told first.
        while (watch->wait(std::chrono::milliseconds(300))) {
        }
        const QString before = field->string("AXValue").value_or(QString());
        Input input(platform, Clock::system());
        input.characters(typed);
        EXPECT_TRUE(spinUntil([&] { return watch->wait(std::chrono::milliseconds(100)); }, 10000));
        EXPECT_TRUE(spinUntil([&] { return field->string("AXValue") == before + typed; }, 10000))
            << field->string("AXValue").value_or("(none)").toStdString();
    }
}

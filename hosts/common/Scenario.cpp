/*
 * Turns the text of a scenario into a list of steps. Parse walks the text line by line: Tokens
 * cuts a line into words, kForms maps the first word to a kind and a form, and Fill reads the
 * remaining words by that form into a ScenarioStep. The helpers return only the reason a line does
 * not fit; Parse puts "scenario:LINE:" in front of it and stops at the first such line. Load reads
 * the file within its size limit and hands the text to Parse.
 */
#include "hosts/common/Scenario.h"

#include <array>
#include <span>
#include <string>
#include <system_error>

#include "base/ParseNumber.h"
#include "engine/BoundedRead.h"
#include "hosts/common/ScenarioPicoSteps.h"

namespace obl::app {

namespace {

using Kind = ScenarioStep::Kind;

// The quotes are dropped from the value but remembered, since they change the meaning: a quoted
// "none" is an object's name, a quoted "5" is no number, and "" is an empty text rather than no
// word at all.
struct Token {
    std::string value;
    bool quoted = false;
};

/// What follows a step's name.
enum class Form {
    // One number, zero allowed, unlike a timeout, which must be above zero.
    Seconds,
    TextTimeout,
    NameTimeout,
    Text,
    Name,
    NameOrNone,
    TwoNumbers,
    ThreeNumbers,
    Switch,
    Key,
    NameToName,
    NameThreeNumbers,
    Nothing,
    /// The PICO input's steps, read in ScenarioPicoSteps.
    Pico
};

// A ScenarioStep's name is a view of the name in this table, not of the parsed text, so it stays
// valid after the text is gone. Names must therefore stay string literals.
struct StepForm {
    std::string_view name;
    Kind kind;
    Form form;
    /// Switch: the words for on and off.
    std::string_view on = {};
    // Form::Key uses this pair of words too, ahead of its KEY.
    std::string_view off = {};
};

// For hand and controller the kind here is only a starting value: each has several kinds, and
// FillPicoStep sets the one that the words ask for.
constexpr std::array kForms = {
    StepForm{"wait", Kind::Wait, Form::Seconds},
    StepForm{"wait-for-log", Kind::WaitForLog, Form::TextTimeout},
    StepForm{"wait-for-new-log", Kind::WaitForNewLog, Form::TextTimeout},
    StepForm{"wait-for-text", Kind::WaitForText, Form::TextTimeout},
    StepForm{"wait-for-scene", Kind::WaitForScene, Form::NameTimeout},
    StepForm{"wait-for-active", Kind::WaitForActive, Form::NameTimeout},
    StepForm{"expect-log", Kind::ExpectLog, Form::Text},
    StepForm{"expect-no-log", Kind::ExpectNoLog, Form::Text},
    StepForm{"expect-text", Kind::ExpectText, Form::Text},
    StepForm{"expect-no-text", Kind::ExpectNoText, Form::Text},
    StepForm{"expect-scene", Kind::ExpectScene, Form::Name},
    StepForm{"expect-active", Kind::ExpectActive, Form::Name},
    StepForm{"expect-inactive", Kind::ExpectInactive, Form::Name},
    StepForm{"look", Kind::Look, Form::TwoNumbers},
    StepForm{"move", Kind::Move, Form::ThreeNumbers},
    StepForm{"look-at", Kind::LookAt, Form::Name},
    StepForm{"aim", Kind::Aim, Form::NameOrNone},
    StepForm{"xr-aim", Kind::XrAim, Form::NameOrNone},
    StepForm{"headset", Kind::Headset, Form::Switch, "on", "off"},
    StepForm{"focus", Kind::Focus, Form::Switch, "gained", "lost"},
    StepForm{"key", Kind::Key, Form::Key, "down", "up"},
    StepForm{"snapshot", Kind::Snapshot, Form::Name},
    StepForm{"grab", Kind::Grab, Form::NameToName},
    StepForm{"throw", Kind::Throw, Form::NameThreeNumbers},
    StepForm{"press", Kind::Press, Form::Name},
    StepForm{"quit", Kind::Quit, Form::Nothing},
    StepForm{"input", Kind::Input, Form::Pico},
    StepForm{"device", Kind::Device, Form::Pico},
    StepForm{"hand", Kind::HandGesture, Form::Pico},
    StepForm{"hand-joints", Kind::HandJoints, Form::Pico},
    StepForm{"controller", Kind::ControllerButton, Form::Pico},
};

/// Splits a line into words and double-quoted texts (\" and \\ inside
/// quotes); a "#" outside quotes starts a comment. An error for an open quote.
Result<std::vector<Token>> Tokens(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The '\r' counts as a blank so that files with CRLF line ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Looked at only where a word would begin, so in `a#b` the sign is part of the word, while
        // `look 10 20 # up` ends after 20.
        if (c == '#') {
            break;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    t.value += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    t.value += line[i++];
                }
            }
            if (!closed) {
                return Unexpected("a text in double quotes is not closed");
            }
        } else {
            // Inside an unquoted word a double quote is an ordinary character. A quoted text, by
            // contrast, ends at its closing quote even without a blank after it, so "a"b gives two
            // tokens.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                t.value += line[i++];
            }
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// Absent for a quoted word even when it holds digits, so `wait "5"` is refused.
std::optional<double> Number(const Token& t) {
    if (t.quoted) {
        return std::nullopt;
    }
    return ParseNumber<double>(t.value);
}

/// Reads `values.size()` numbers from `args` at `from` on; the first word that is none, or absent.
Result<void> Numbers(const std::string& name, const std::vector<Token>& args, std::size_t from,
                     std::span<float> values) {
    // The caller must have checked that `args` reaches `from + values.size()`; the words are
    // indexed without a test. Values before a bad word are already written then, which does no
    // harm because Parse drops the step on an error.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = Number(args[from + i]);
        if (!v) {
            return Unexpected(name + ": '" + args[from + i].value + "' is not a number");
        }
        values[i] = static_cast<float>(*v);
    }
    return {};
}

/// grab STICK to OBJECT, throw STICK X Y Z.
Result<void> FillHand(const StepForm& f, const std::vector<Token>& args, ScenarioStep& step) {
    const std::string name(f.name);
    if (f.form == Form::NameToName) {
        // Exactly three words, and the middle one a bare `to`; STICK and OBJECT may be quoted, but
        // not empty.
        if (args.size() != 3 || args[0].value.empty() || args[1].quoted || args[1].value != "to" ||
            args[2].value.empty()) {
            return Unexpected(name + " needs STICK to OBJECT");
        }
        step.text = args[0].value;
        step.target = args[2].value;
        return {};
    }
    if (args.size() != 4 || args[0].value.empty()) {
        return Unexpected(name + " needs STICK and X Y Z in metres per second");
    }
    step.text = args[0].value;
    // The numbers begin after STICK: `throw Stick 0 2 -1` puts 0, 2 and -1 from words 1 to 3 into
    // values[0] to values[2].
    return Numbers(name, args, 1, step.values);
}

/// Reads the words after the step's name into `step`; an error message when they do not fit.
Result<void> Fill(const StepForm& f, const std::vector<Token>& args, ScenarioStep& step) {
    const std::string name(f.name);
    auto count = [&](std::size_t min, std::size_t max) { return args.size() >= min && args.size() <= max; };
    // Without a word at `at` the step keeps the DefaultTimeout of 10 seconds it was made with.
    // Zero is refused here.
    auto timeout = [&](std::size_t at) -> Result<void> {
        if (args.size() <= at) {
            return {};
        }
        const auto s = Number(args[at]);
        if (!s || *s <= 0) {
            return Unexpected(name + ": the timeout must be a positive number of seconds, not '" + args[at].value +
                              "'");
        }
        step.seconds = *s;
        return {};
    };
    switch (f.form) {
        case Form::Seconds: {
            // The count is tested first, so args[0] is read only when it exists; a missing word
            // and a word that is no number end in the same message.
            const auto s = count(1, 1) ? Number(args[0]) : std::nullopt;
            if (!s || *s < 0) {
                return Unexpected(name + " needs a number of seconds");
            }
            step.seconds = *s;
            return {};
        }
        case Form::TextTimeout:
        case Form::Text:
            // The quotes are required, so a text of several words written without them is refused
            // instead of being cut at the first blank. Form::Text allows one word only, so the
            // timeout call below finds nothing to read for it.
            if (!count(1, f.form == Form::Text ? 1 : 2) || !args[0].quoted) {
                return Unexpected(name + " needs a \"TEXT\" in double quotes" +
                                  (f.form == Form::Text ? "" : " and an optional TIMEOUT"));
            }
            step.text = args[0].value;
            return timeout(1);
        case Form::NameTimeout:
        case Form::Name:
        case Form::NameOrNone:
            if (!count(1, f.form == Form::NameTimeout ? 2 : 1) || args[0].value.empty()) {
                return Unexpected(name + " needs a name" +
                                  (f.form == Form::NameTimeout ? " and an optional TIMEOUT" : ""));
            }
            // An empty text stands for "no object" when the step runs. It cannot come from a name,
            // because an empty one was refused just above; only a bare `none` leads to it.
            step.text = (f.form == Form::NameOrNone && !args[0].quoted && args[0].value == "none") ? "" : args[0].value;
            return timeout(1);
        case Form::TwoNumbers:
        case Form::ThreeNumbers: {
            // look fills values[0] and values[1] and leaves values[2] at zero; move fills all
            // three.
            const std::size_t n = f.form == Form::TwoNumbers ? 2 : 3;
            if (!count(n, n)) {
                return Unexpected(name + (n == 2 ? " needs YAW and PITCH in degrees" : " needs X Y Z in metres"));
            }
            return Numbers(name, args, 0, std::span<float>(step.values, n));
        }
        case Form::Switch:
        case Form::Key: {
            const std::size_t n = f.form == Form::Key ? 2 : 1;
            // Built from the table's words, so the message follows a change in kForms: for headset
            // it reads "headset needs off or on".
            const std::string usage = name + " needs " + std::string(f.off) + " or " + std::string(f.on) +
                                      (f.form == Form::Key ? " and a KEY" : "");
            if (!count(n, n) || (args[0].value != f.on && args[0].value != f.off)) {
                return Unexpected(usage);
            }
            step.on = args[0].value == f.on;
            if (f.form == Form::Key) {
                // KEY is matched without regard to case, while the words for on and off must match
                // exactly: `key down SPACE` is read, `key Down space` is not.
                const auto key = KeyNamed(args[1].value);
                if (!key) {
                    return Unexpected("key: unknown KEY '" + args[1].value + "'");
                }
                step.key = *key;
            }
            return {};
        }
        case Form::NameToName:
        case Form::NameThreeNumbers:
            return FillHand(f, args, step);
        case Form::Nothing:
            if (!args.empty()) {
                return Unexpected(name + " takes nothing after it");
            }
            return {};
        case Form::Pico: {
            // Only the values are passed on, so for PICO steps quotes make no difference: `hand
            // "left" open` equals `hand left open`.
            std::vector<std::string> words;
            for (const Token& t : args) {
                words.push_back(t.value);
            }
            return FillPicoStep(f.name, words, step);
        }
    }
    return {};
}

}  // namespace

std::optional<Key> KeyNamed(std::string_view name) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values, which a plain char may hold for non-ASCII bytes.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    const std::string n = lower(name);
    static constexpr std::array<std::pair<std::string_view, Key>, 10> kNamed = {{
        {"space", Key::Space},
        {"return", Key::Return},
        {"enter", Key::Return},
        {"escape", Key::Escape},
        {"tab", Key::Tab},
        {"backspace", Key::Backspace},
        {"up", Key::Up},
        {"down", Key::Down},
        {"left", Key::Left},
        {"right", Key::Right},
    }};
    for (const auto& [keyName, key] : kNamed) {
        if (n == keyName) {
            return key;
        }
    }
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
        // Relies on the letters standing in order without gaps in Key: "c" gives Key::A + 2. The
        // digits and the function keys below need the same of Key::Alpha0 and Key::F1.
        return static_cast<Key>(static_cast<int>(Key::A) + (n[0] - 'a'));
    }
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') {
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (n[0] - '0'));
    }
    // A lone "f" was taken as the letter above. "f5" gives Key::F1 + 4; "f0" and "f13" are out of
    // range and end as an unknown name.
    if (n.size() >= 2 && n[0] == 'f') {
        if (const auto f = ParseNumber<int>(n.substr(1)); f && *f >= 1 && *f <= 12) {
            return static_cast<Key>(static_cast<int>(Key::F1) + (*f - 1));
        }
    }
    return std::nullopt;
}

Result<Scenario> Scenario::Parse(std::string_view text) {
    Scenario scenario;
    int lineNumber = 0;
    std::size_t begin = 0;
    // `<=` lets an empty text, or the empty rest after a final newline, pass as one blank line. As
    // `begin` then moves to one past the size, the loop ends. An empty text gives a scenario
    // without steps.
    while (begin <= text.size()) {
        // The last line may lack a newline: find then gives npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        auto failAt = [lineNumber](const std::string& why) {
            return Unexpected("scenario:" + std::to_string(lineNumber) + ": " + why);
        };
        const auto tokens = Tokens(line);
        if (!tokens) {
            return failAt(tokens.error());
        }
        if (tokens->empty()) {
            continue;
        }
        const Token& first = tokens->front();
        const StepForm* form = nullptr;
        for (const StepForm& f : kForms) {
            // A quoted first word is never a step, even when it spells one.
            if (!first.quoted && first.value == f.name) {
                form = &f;
            }
        }
        if (!form) {
            return failAt("unknown step '" + first.value + "'");
        }
        ScenarioStep step;
        // Set before Fill, which may replace the kind for hand and controller.
        step.line = lineNumber;
        step.name = form->name;
        step.kind = form->kind;
        const std::vector<Token> args(tokens->begin() + 1, tokens->end());
        if (auto filled = Fill(*form, args, step); !filled) {
            return failAt(filled.error());
        }
        scenario.steps.push_back(std::move(step));
        if (end == text.size()) {
            break;
        }
    }
    return scenario;
}

Result<Scenario> Scenario::Load(const std::string& path) {
    const auto file = ReadFileBounded(path, MaxFileBytes);
    // Told apart from the other read errors so that the message can name the limit, 1048576 bytes.
    if (!file && file.error() == std::errc::file_too_large) {
        return Unexpected("scenario: '" + path + "' is larger than " + std::to_string(MaxFileBytes) +
                          " bytes, the most a scenario may have");
    }
    if (!file) {
        return Unexpected("scenario: cannot read '" + path + "': " + file.error().message());
    }
    return Parse(*file);
}

}  // namespace obl::app

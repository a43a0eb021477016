// The terminal view: which texts count as visible, how a text becomes one
// line, and that a line is printed when a text appears or changes, not
// every frame.

#include <gtest/gtest.h>

#include <sstream>

#include "engine/CanvasGroup.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "hosts/common/TerminalView.h"
#include "tests/support/EngineFixture.h"

namespace obl::app {
namespace {

// Builds small scenes of Text components and checks what the terminal view makes of them. The
// static VisibleLines and Line are checked directly for the filter and the conversion to one line,
// while Observe is checked through the stream it prints to. Observe compares a scene with what it
// saw on earlier calls, so the number and order of those calls matter in the tests.
class TerminalViewTest : public test::EngineTest {
protected:
    Text& AddText(const char* name, const char* content, SceneObject* parent = nullptr) {
        Text& t = engine().CreateObject(name, parent).AddComponent<Text>();
        t.text = content;
        return t;
    }
    // Empties the stream as well, so each expectation sees only the lines printed since the
    // previous call.
    std::string Printed() {
        std::string s = out.str();
        out.str("");
        return s;
    }

    std::ostringstream out;
    TerminalView view{out};
};

TEST_F(TerminalViewTest, OnlyVisibleTextsCount) {
    AddText("Sichtbar", "Ja");
    AddText("Leer", "");
    SceneObject& hidden = engine().CreateObject("Versteckt");
    AddText("UnterVersteckt", "unter versteckt", &hidden);
    // Only the parent is switched off; the text below it must disappear with it.
    hidden.SetActive(false);
    AddText("Aus", "abgeschaltet").SetEnabled(false);
    SceneObject& group = engine().CreateObject("Gruppe");
    group.AddComponent<CanvasGroup>().alpha = 0.0f;
    AddText("Durchsichtig", "durchsichtig", &group);

    EXPECT_EQ(TerminalView::VisibleLines(engine()), std::vector<std::string>{"Ja"});
    view.Observe(engine());
    EXPECT_EQ(Printed(), "Ja\n");
}

TEST_F(TerminalViewTest, ALineWithoutMarkupAndWithLineBreaksShown) {
    Text& t = AddText("Knopf", "Schule\n<size=70%>in dieser Fassung nicht enthalten</size>");
    EXPECT_EQ(TerminalView::Line(t), "Schule / in dieser Fassung nicht enthalten");
}

TEST_F(TerminalViewTest, ControlCharactersFromOutsideAreShownEscapedOnTheOneLine) {
    struct Case {
        // A std::string, because one case holds a NUL byte, at which a plain C string would end.
        std::string text;
        const char* line;
    };
    // A CR LF pair becomes a single " / ", but a lone CR is escaped as \x0d. The bytes C2 9B
    // encode the control character U+009B and are escaped as one character, while C3 B6, an
    // ordinary letter, stays. That literal is split after \x9b because the following 2 would
    // otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"Tor\x1b[2J\r\nfake line", "Tor\\x1b[2J / fake line"},
        {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
        {std::string("nul\0", 4) + "\x01", "nul\\x00\\x01"},
        {"csi\xc2\x9b"
         "2J, \xc3\xb6 bleibt",
         "csi\\u009b2J, \xc3\xb6 bleibt"},
    };
    for (const Case& c : cases) {
        Text& t = engine().CreateObject("Zeile").AddComponent<Text>();
        t.text = c.text;
        EXPECT_EQ(TerminalView::Line(t), c.line);
    }
}

TEST_F(TerminalViewTest, PrintsWhenATextAppearsOrChangesOnly) {
    SceneObject& rootObject = engine().CreateObject("Wurzel");
    Text& t = AddText("Restzeit", "Ohne Antwort wird in 3 Sekunden geladen.", &rootObject);
    view.Observe(engine());
    view.Observe(engine());
    EXPECT_EQ(Printed(), "Ohne Antwort wird in 3 Sekunden geladen.\n");

    t.text = "Ohne Antwort wird in 2 Sekunden geladen.";
    view.Observe(engine());
    EXPECT_EQ(Printed(), "Ohne Antwort wird in 2 Sekunden geladen.\n");

    rootObject.SetActive(false);
    // This call lets the view notice that the text is gone. Without it the unchanged text would
    // look as if it had been there all along, and nothing would be printed below.
    view.Observe(engine());
    rootObject.SetActive(true);
    view.Observe(engine());
    EXPECT_EQ(Printed(), "Ohne Antwort wird in 2 Sekunden geladen.\n") << "shown again after it was hidden";
}

}  // namespace
}  // namespace obl::app

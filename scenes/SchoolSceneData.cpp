#include "scenes/SchoolSceneData.h"

namespace obl::scenes {

namespace {

using Punkt = SchoolSceneData::InfoPointData;

// Every marker stands at least 15° off straight ahead, so a visitor who
// just looks ahead into a new video opens nothing by accident.
std::array<std::vector<Punkt>, 9> InfoPointsByVideo() {
    return {{
        // 1 Am Tor mit Direktor
        {Punkt{"Der Direktor",
               "Der Schulleiter empfängt die Besucher jeden Morgen selbst am Tor. Er kennt fast alle Kinder beim "
               "Namen und weiß, wer einen weiten Schulweg hat.",
               -20.0f, 0.0f},
         Punkt{"Das Schultor",
               "Das Tor wird vor dem Unterricht geöffnet und danach wieder geschlossen. Viele Kinder sind zu diesem "
               "Zeitpunkt schon eine Stunde zu Fuß unterwegs gewesen.",
               35.0f, 5.0f}},
        // 2 Ilvane mit Schülerschar
        {Punkt{"Ilvane",
               "Ilvane ist Lehrerin an dieser Schule. Sie sammelt ihre Klasse auf dem Hof, bevor es gemeinsam in den "
               "Unterricht geht.",
               -20.0f, -5.0f}},
        // 3 Schülerin am Tank
        {Punkt{"Der Wassertank",
               "Der große Tank sammelt das Regenwasser vom Schuldach. In der Trockenzeit ist er die wichtigste "
               "Wasserquelle der Schule.",
               15.0f, 0.0f},
         Punkt{"Wasser holen",
               "Die Kinder füllen hier ihre Flaschen und Kanister. Jeder Tropfen wird sparsam verwendet, damit das "
               "Wasser bis zum nächsten Regen reicht.",
               -30.0f, -10.0f}},
        // 4 Im Unterricht
        {Punkt{"Das Klassenzimmer",
               "In diesem Raum lernen oft mehr als vierzig Kinder gleichzeitig. Hefte und Stifte werden geteilt, "
               "die Tafel ist das wichtigste Arbeitsmittel.",
               20.0f, 5.0f}},
        // 5 Brenold am Tank
        {Punkt{"Brenold",
               "Brenold kümmert sich um die Wasserversorgung der Schule. Er prüft den Tank und die Hähne und "
               "repariert, was undicht geworden ist.",
               -15.0f, 0.0f}},
        // 6 Am Sanddamm
        {Punkt{"Der Sanddamm",
               "Der Damm im trockenen Flussbett hält nach dem Regen Sand und Wasser zurück. Unter der Oberfläche "
               "bleibt das Wasser monatelang sauber gespeichert.",
               25.0f, -5.0f}},
        // 7 Farm Pond
        {Punkt{"Der Teich",
               "Der angelegte Teich fängt Regenwasser für die Felder auf. Mit ihm lässt sich auch in der Trockenzeit "
               "Gemüse anbauen.",
               -15.0f, -10.0f}},
        // 8 School Garden
        {Punkt{"Der Schulgarten",
               "Im Schulgarten ziehen die Kinder Gemüse, das in der Schulküche gekocht wird. Dabei lernen sie, wie "
               "man mit wenig Wasser viel erntet.",
               20.0f, -10.0f}},
        // 9 Tanz
        {Punkt{"Der Tanz",
               "Zum Abschied des Besuchs tanzen und singen die Kinder. Die Lieder erzählen vom Regen, vom Wasser und "
               "vom gemeinsamen Lernen.",
               20.0f, 0.0f}},
    }};
}

}  // namespace

const SchoolSceneData& SchoolData() {
    // The designated initialisers must keep the order in which the struct declares its members.
    // Rectangles are centre, then size: the panel's left edge is 740 - 620 = 120, 40 units right
    // of the marker's edge at 80, and its top is -145 + 225 = 80, half the marker's height.
    // Changing markerSize means moving panelRect too.
    static const SchoolSceneData daten{
        .scene = {"Schule", "Szenen/Schule.szene"},
        .infoPoints = InfoPointsByVideo(),
        .markerDistance = 2.5f,
        .markerSize = {160.0f, 160.0f},
        .ringRect = {{0.0f, 0.0f}, {140.0f, 140.0f}},
        // Right of the marker with a gap, its top level with the marker's
        // top. At about 2.6 m the heading's lines are 1.8° high and the
        // description's 1.3°, which a visitor reads without effort; five
        // lines of description fit.
        .panelRect = {{740.0f, -145.0f}, {1240.0f, 450.0f}},
        .headingRect = {{0.0f, 160.0f}, {1180.0f, 90.0f}},
        .headingFontSize = 72,
        .descriptionRect = {{0.0f, -50.0f}, {1180.0f, 310.0f}},
        .descriptionFontSize = 52,
        .gazePointOnlyNearMarkers = true,
        .pictureWidth = 1280,
        .pictureHeight = 640,
    };
    return daten;
}

}  // namespace obl::scenes

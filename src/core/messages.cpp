/*
 * Supplies the Hungarian sentences shown to the user, from two constant tables: one reached by
 * plain number, one by a Msg value. Both lookups answer an index outside their table with an empty
 * string, and where arguments are given the template goes through fill, which puts them in place
 * of "%s" from left to right. Error classes and desktop texts bypass the tables and come from
 * switches. The remaining functions cut a finished text: one drops a closing colon, two split a
 * hint at its bar. Nothing here keeps state between calls.
 */
#include "core/messages.h"

namespace xet {

namespace {

// The program's sentences, looked up by index; one line each, "%s" fills in order.
const char16_t *const kMessages[Messages::Count] = {
    /*   0 */ u"A művelet nem sikerült!",
    /*   1 */
    u"Nem sikerült kapcsolódni a következő kiszolgálóhoz: %sLehetséges, hogy nincs jelenleg élő internet "
    u"kapcsolat? Vagy a kiszolgáló nem elérhető?%sKis idő múlva próbáld újra.",
    /*   2 */ u"Program műveleti naplója",
    /*   3 */ u"Megnyitás",
    /*   4 */ u"Fájl megnyitása a webről.%sA teljes URL megadása szükséges! (pl: %s)",
    /*   5 */
    u"Nem sikerült az átmeneti állomány létrehozása a következő helyre:%sEnélkül a feltöltés sem lehetséges, "
    u"így a művelet megszakadt!",
    /*   6 */ u"%s feltöltése sikeres.",
    /*   7 */ u"FTP művelet folyamatban van.%sMegszakítod a folyamatot és bezárod a programot?",
    /*   8 */ u"Kapcsolódás (%s)",
    /*   9 */ u"Kapcsolódva. Feltöltés...",
    /*  10 */ u"Hiba:",
    /*  11 */ u"Könyvtárváltás (%s)",
    /*  12 */ u"A művelet előtt nyiss meg egy weblapot!",
    /*  13 */
    u"A program beállításait tároló %s fájl írásvédett, így a beállítások elmentése nem lehetséges!",
    /*  14 */ u"A következő könyvtár létrehozása nem sikerült:",
    /*  15 */ u"A folyamat megszakadt.",
    /*  16 */ u"Weblap betöltése folyamatban...",
    /*  17 */ u"Tag név",
    /*  18 */ u"Elérési útvonal",
    /*  19 */ u"Fájl másolása és fájlnevének szabványosítása...",
    /*  20 */ u"Kis türelmet.",
    /*  21 */ u"%s gomb megnyomása: Súgó megjelenítése",
    /*  22 */
    u"Nem sikerült az átmeneti fájlok törlése a program könyvtárából:%s(Ajánlott ezeket kézzel eltávolítani, "
    u"mert a program bezárása után hasztalanná válnak)",
    /*  23 */ u"A következő adat megadása kötelező:",
    /*  24 */ u"A varázslók által készített és felhasznált html kódok listája",
    /*  25 */ u"Fájl betöltése...",
    /*  26 */ u"Weblap betöltése...",
    /*  27 */ u"%s felmásolása a kiszolgálóra...",
    /*  28 */ u"A következő fájl nem található:",
    /*  29 */ u"A művelet megszakadt!",
    /*  30 */ u"A művelet végrehajtása nem sikerült!",
    /*  31 */ u"A következő okok is befolyásolhatják a feltöltés sikerességét:",
    /*  32 */ u"%s már szerepel a szerveren!",
    /*  33 */ u"A szerveren lévő állomány",
    /*  34 */ u"Most megadott (feltöltendő) állomány",
    /*  35 */ u"Fájlkonfliktus (egyező nevű állományok) feloldása",
    /*  36 */ u"FTP kapcsolatok kezelése",
    /*  37 */ u"Valóban végre kívánod hajtani a következő műveletet?:",
    /*  38 */
    u"A művelet nem hajtható végre, hisz nem választottad ki, melyik FTP kapcsolatot szeretnéd "
    u"használni.%sEhhez megnyitod most az \"FTP kapcsolatok kezelése\" ablakot?",
    /*  39 */ u"A kapcsolódás sikertelen.%sA következő probléma lépett fel:",
    /*  40 */
    u"- Meglévő internet kapcsolat hiánya (> Ellenőrizd elérhető-e a kedvenc weblapod);%s- A programot "
    u"tűzfal akadályozza a hálózati műveletekben (A tűzfal \"tiltott programok\" listájában ne szerepeljen "
    u"ez a program);%s- A kiszolgáló (amin műveletet végeznénk) jelenleg nem elérhető;%s- A kiszolgálóra "
    u"nincs jogosultságunk a megadott azonosítókkal csatlakozni, illetve fájlműveleteket végezni.(> Adatok "
    u"ellenőrzése az FTP kapcsolat kezelése ablakban)",
    /*  41 */ u"A kapcsolódás sikeres.",
    /*  42 */ u"Lehetséges okok:",
    /*  43 */ u"Kapcsolat%s bontása",
    /*  44 */
    u"Mielőtt kiszolgálót váltasz győződj meg arról, hogy az eddig szerkesztett fájlok módosításai "
    u"felkerültek-e az aktuális (%s) kiszolgálóra.%sMinden állományt feltöltöttél az aktuálisra, váltasz a "
    u"most megadottra?",
    /*  45 */ u"Nincs kapcsolódva. Kattints ide.",
    /*  46 */ u"A belső böngésző (Internet Explorer) gyorsítótárának ürítése...",
    /*  47 */ u"(Lépések: Ctrl+N (\"FTP kapcsolat létesítése\") gomb > Ctrl+O (\"Új\") gomb)",
    /*  48 */
    u"A program használatakor első lépés a kiszolgálóhoz való kapcsolódás, amelyet a \"FTP kapcsolat "
    u"létesítése\" gomb megnyomása után megjelenő kezelőablakban lehet beállítani.%sEzt követően nyithatók "
    u"meg a kiszolgálón lévő fájlok a \"Megnyitás\" gomb használatával megjelenő fájltallózóban.%sSzeretnéd "
    u"most megnyitni az említett kezelőablakot? ",
    /*  49 */ u"Add meg a(z) %s felhasználónévhez tartozó jelszót a kapcsolódáshoz.",
    /*  50 */ u"Szükséges adat megadása",
    /*  51 */ u"A művelet előtt mented az aktuális weblap módosításait?",
    /*  52 */ u"%s tulajdonságai",
    /*  53 */ u"Stílus|Egyéb paraméterek",
    /*  54 */ u"A weblapon eddig felhasznált elemekből választok",
    /*  55 */ u"Egy másikat adok meg, tallózással",
    /*  56 */ u"Internetes cím, amely nem igényel FTP feltöltést",
    /*  57 */ u"Fájllista lekérése...",
    /*  58 */ u"Egyéb paraméterek",
    /*  59 */ u"A folyamat egyszer már elindításra került.",
    /*  60 */ u"F1 gomb : TAG leírása",
    /*  61 */ u"Tallózás",
    /*  62 */ u"Kattints JOBB egérgombbal az eszköztár frissítéséhez (htmltags fájl újbóli beolvasása)",
    /*  63 */
    u"Microsoft Internet Explorer előzményeinek, gyorsítótárának törlése.%sA művelethez szükség van a",
    /*  64 */ u"Fájlok tallózása a szerveren",
    /*  65 */
    u"Duplakatt.: Fájl felvétele/eltávolítása; Könyvtárnyitás%sJobb egérgomb: Egy könyvtárszinttel feljebb",
    /*  66 */ u"Név",
    /*  67 */ u"Méret",
    /*  68 */ u"Módosítva",
    /*  69 */ u"Könyvtár",
    /*  70 */ u"Érvénytelen állománynév:",
    /*  71 */
    u"(Tipp: Mentsd el az állományt, majd nyomj Frissítés gombot. Ha így sem működik, akkor nyomd meg a "
    u"Forráskód megjelenítése gombot és végezd el a módosítást közvetlenül a program kódjában)",
    /*  72 */ u"%s honlap",
    /*  73 */ u"A szükséges fájl (%s) nem található!%sLetöltöd a program kiszolgálójáról?",
    /*  74 */
    u"Nincs betöltve dokumentum, így nincs hová beszúrni a kódot.%sSzeretnéd kimásolni a Vágólapra?",
    /*  75 */ u"Fájl feltöltése (%s/%s)...%s",
    /*  76 */ u"Feltöltve \"%s\" néven.",
    /*  77 */ u"Feltöltve.",
    /*  78 */ u"Feltöltési napló %s",
    /*  79 */
    u"A sikeresen feltöltött fájlok neveit ellenőrizd, mert a speciális karakterek (ékezetes betűk, szóköz, "
    u"stb.) szabványosítás miatt lecserélődtek. A szerveren tárolt dokumentumaidban a fájlokra ezen, "
    u"szabványos néven hivatkozz.",
    /*  80 */ u"Szeretnéd bejegyezni az eseményt a Műveleti naplóba?",
    /*  81 */ u"Fájl letöltése...%s",
    /*  82 */ u"Fájl letöltése (%s/%s)...%s",
    /*  83 */ u"Letöltve.",
    /*  84 */ u"A kijelölt fájlok melyik könyvtárba töltődjenek le?",
    /*  85 */ u"Letöltési napló%sSzeretnéd megnyitni a letöltött fájlokat tartalmazó könyvtárat?",
    /*  86 */ u"Könyvtár létrehozása",
    /*  87 */
    u"Ha nem üres könyvtárról van szó, akkor nyisd meg és töröld ki a benne lévő fájlokat, majd próbáld meg "
    u"újra.",
    /*  88 */ u"Ok:",
    /*  89 */ u"Átnevezés",
    /*  90 */ u"Új név",
    /*  91 */ u"Fájl letöltése és megnyitása...%s",
    /*  92 */ u"Rendben",
    /*  93 */ u"Mégse",
    /*  94 */ u"Generál",
    /*  95 */
    u"A következő állomány mentése nem sikerült:%sLehet, hogy nincs jogosultságunk fájl létrehozására?",
    /*  96 */ u"Program",
    /*  97 */ u"Beszúrás",
    /*  98 */
    u"Egy Munkakörnyezetben csak egy kiszolgáló állományait lehet szerkeszteni.%sEz a dokumentum azonban nem "
    u"az aktuális Munkakörnyezetben (%s) megadott címről (%s) érhető el.%sHa szerkeszteni szeretnéd, hozz "
    u"létre egy új FTP Kapcsolatot, ahol a kiszolgáló az a számítógép, mely ezt a dokumentumot (%s) "
    u"tartalmazza.",
    /*  99 */ u"Alapérték",
    /* 100 */ u"\"%s\" értéke nem érvényes szám (%s)!",
    /* 101 */ u"Cserél",
    /* 102 */ u"A keresett kifejezés (többet) nem található!",
    /* 103 */ u"Színkiemelő beállítása (Aktuális: %s)",
    /* 104 */ u"Felső sor (%s)",
    /* 105 */ u"Program frissítés",
    /* 106 */ u"Letöltés (%s) ...",
    /* 107 */ u"kész.",
    /* 108 */ u"sikertelen!",
    /* 109 */
    u"Nem sikerült a frissítendő fájlok mostani állapotának elmentésére szolgáló biztonsági másolat "
    u"alkönyvtár (%s) létrehozása, ezért a frissítés nem folytatható! Lehetséges, hogy nincs jogosultságunk "
    u"létrehozni az alkönyvtárt?",
    /* 110 */
    u"Biztonsági másolat: %s. Ha a fájlt korábban szerkesztetted, akkor a változásokat másold be a most "
    u"letöltött fájlba is!",
    /* 111 */ u"Biztonsági másolatok kezelése",
    /* 112 */
    u"A \"%s\" állomány letöltése nem sikerült!%sEllenőrizd, hogy van-e élő Internet kapcsolat, illetve, "
    u"hogy elérhető-e a program kiszolgálója (%s).",
    /* 113 */ u"A művelet előtt bontsd az aktuális kapcsolatot (Munkakörnyezet kezelése ablakban)!",
    /* 114 */ u"Üdvözöllek a programban!",
    /* 115 */
    u"Az alkalmazás Internetes tárhelyen tárolt dokumentumok szerkesztését végzi.%s%sAz első használat előtt "
    u"-e gomb megnyomásával- töltsd le/olvasd el a program leírását.%sKöszönöm figyelmed.",
    /* 116 */
    u"A program dokumentációjának megismerése után itt tudod a kipróbálást megkönnyítő, előre beállított "
    u"teszt munkakörnyezetet letölteni és megnyitni (vagyis beállítani aktívként).%sEzt követően a "
    u"tesztkörnyezethez rögzített fájlok szerkesztését ki is próbálhatod.",
    /* 117 */
    u"Élő Internet kapcsolat megléte ajánlott!%s%sAz egyes funkciók (gombok) használatakor élő Internet "
    u"kapcsolat megléte szükséges, ha a funkcióhoz tartozó külső segédfájl nem található a program "
    u"könyvtárában.",
    /* 118 */
    u"Hírek, újdonságok, frissítések.%s%sAz alapértelmezett böngészőprogramban megnyitja a program "
    u"honlapját.",
    /* 119 */
    u"Észrevétel, kérdés továbbítása a fejlesztőnek.%s%sAz alapértelmezett levelezőprogramodban új levelet "
    u"címez a program készítőjének.",
    /* 120 */ u"Készítette:",
    /* 121 */ u"Biztonsági másolat letöltése:",
    /* 122 */
    u"Az aktuálisan betöltött dokumentum (%s) nem egyenlő azzal, amit eredetileg szerkesztésre nyitottál "
    u"(%s)!%sAz aktuális dokumentum szerkesztéséhez először vedd fel a Munkakörnyezet fájllistájába (%s), "
    u"majd nyitsd meg szerkesztésre.",
    /* 123 */ u"Kódszerkesztő",
    /* 124 */ u"Frissítés",
    /* 125 */
    u"A mező csak -szóköz és ékezetes betű nélküli- az angol abc betűit felhasználó értéket tartalmazzon",
    /* 126 */ u"Szeretnéd a módosítókódot a vágólapra helyezni?",
    /* 127 */ u"Telepítés",
    /* 128 */ u"Programfrissítés",
    /* 129 */ u"%sÚj verzió adatai%sVerziószám:%sKiadás dátuma:%sMéret:%sFájlnév (letöltési cím):%s",
    /* 130 */ u"Kicsomagolás, majd a program újraindítása...",
    /* 131 */ u"Elérhető új verzió a programból.%sNyomj %s gombot a Súgó megtekintéséhez.",
    /* 132 */ u"Nem sikerült a frissítést tartalmazó állomány kicsomagolása. A frissítés megszakadt.",
    /* 133 */ u"Ezt a fájlt a %s hozta létre a programfrissítés érvényesítéséhez.",
    /* 134 */ u"Nincs elérhető újabb verzió (frissítés).%sMegjeleníted a Névjegy panelt?",
    /* 135 */
    u"Itt látható az utolsó szerkesztett dokumentum (forráskódja).%sTekintettel arra, hogy jelenleg nincs "
    u"kapcsolat a távoli szerverrel, oda nem menthetőek a változások.%sVágólapra helyezés után egy külső "
    u"fájlba illesztést követően erre a számítógépre lementhető a dokumentum jelenlegi állapota.%sEhhez "
    u"nyomd meg a %s, majd a %s billentyűkombinációkat.",
    /* 136 */ u"Kattints ide.",
    /* 137 */ u"Biztonság",
    /* 138 */
    u"A biztonsági mentés elkészítése nem sikerült a következő helyre:%sHa ennek hiányában mented a fájlt "
    u"(feltöltöd a szerverre), akkor a szerveren jelenleg meglévő fájl tartalma felülíródik, így mostani "
    u"tartalma elvész.%sBiztonsági mentés nélkül felülírod a szerveren lévő állományt?",
    /* 139 */ u"Biztonsági mentés sikeres: %s",
    /* 140 */ u"Biztonsági mentés sikertelen: %s",
    /* 141 */ u"Nincs kapcsolat a szerverrel!",
    /* 142 */
    u"Így a jelenleg szerkesztett fájl tartalmát nem lehet felmásolni rá.%sSzeretnéd megnyitni az épp "
    u"szerkesztett fájlt Jegyzettömbben?",
    /* 143 */ u"Erről a dokumentumról nem érhető el korábbi verzió a következő helyen:%s",
    /* 144 */ u"Mi történjen a szerveren lévő ugyanilyen nevű állománnyal?",
    /* 145 */
    u"A fájl nem szöveges állomány (NUL bájtot, vagy bájtsorrend-jel nélküli UTF-16/UTF-32 szöveget "
    u"tartalmaz), ezért nem szerkeszthető. A szerveren lévő állomány változatlan marad.",
    /* 146 */
    u"A fájl karakterkészletét (%s) a program nem tudja kezelni, ezért a fájl nem szerkeszthető. A "
    u"szerveren lévő állomány változatlan marad.",
    /* 147 */
    u"A(z) %s karakter (%s. sor) nem írható le a fájl karakterkészletével (%s), ezért a mentés nem történt "
    u"meg. Cseréld le a karaktert, majd mentsd újra.",
    /* 148 */ u"A letöltés túllépte a megengedett méretet (%s bájt), ezért megszakadt.",
    /* 149 */ u"A kiszolgáló %s másodpercig nem küldött adatot, ezért a letöltés megszakadt.",
    /* 150 */ u"A frissítés nem tartalmazza a saját verziószámát (%s), ezért nem telepíthető.",
    /* 151 */
    u"A letöltött frissítés verziója (%s) nem az, amelyet a kiszolgáló felajánlott (%s). A frissítés "
    u"megszakadt.",
    /* 152 */
    u"A letöltött frissítés verziója (%s) nem újabb a futó programénál (%s). A frissítés megszakadt.",
    /* 153 */
    u"A frissítés egy bejegyzése (%s) túllépi a kicsomagolás megengedett méretét vagy tömörítési arányát.",
    /* 154 */
    u"A frissítés egy bejegyzése (%s) nem biztonságos: a program könyvtárán kívülre vagy hivatkozásra mutat.",
    /* 155 */ u"Egy FTP művelet még folyamatban van.%sVárd meg a végét, majd próbáld újra!",
    /* 156 */
    u"A forráskód ablakban el nem mentett módosítások vannak.%sFelülírod őket a weblap jelenlegi forrásával?",
    /* 157 */
    u"A program legutóbb nem a szokásos módon zárult be. A következő dokumentum el nem mentett módosításai "
    u"megmaradtak:%s%sVisszaállítod őket? (Nem esetén a megőrzött szöveg törlődik.)",
    /* 158 */
    u"A dokumentum nem nyitható meg, így a megőrzött szöveg most nem állítható vissza. A szöveg a következő "
    u"fájlban megmarad:%s",
    /* 159 */
    u"A kiszolgáló (%s, %s. port) SSH-kulcsát még nem ismerem.%sKulcs: %s%sUjjlenyomat: %s%sCsak akkor "
    u"fogadd el, ha megegyezik azzal, amit a kiszolgáló üzemeltetője közölt. Megbízol ebben a kulcsban, és "
    u"megjegyezzem?",
    /* 160 */
    u"FIGYELEM! A kiszolgáló (%s, %s. port) SSH-kulcsa megváltozott!%sAz új kulcs: %s %s%sA megjegyzett "
    u"kulcs: %s%sLehet, hogy "
    u"valaki a kiszolgálónak adja ki magát, ezért a kapcsolat nem jött létre. Ha a kulcsot szándékosan "
    u"cserélték, töröld a kiszolgáló sorát ebből a fájlból: %s",
    /* 161 */
    u"A program egy másik példánya éppen frissít, vagy egy már telepített frissítés a program "
    u"újraindítására vár. Lépj ki a programból, indítsd újra, és ha kell, próbáld újra.",
    /* 162 */
    u"A keresőminta (%s) ezen a szövegen túl sok próbálkozást igényel, ezért a kereső feladta. Semmi sem "
    u"cserélődött; egyszerűsítsd a mintát.",
    /* 163 */
    u"A tesztfájl neve (%s) nem használható: nem lehet elérési út, és nem egyezhet a program saját "
    u"fájljainak (config.ini, a sablonfájl, xet.log, a súgó, maga a program) egyikével sem. Adj meg más "
    u"nevet az \"FTP kapcsolatok kezelése\" ablakban!",
    /* 164 */ u"A kapcsolat neve nem tartalmazhat \"|\" karaktert.",
    /* 165 */
    u"Ezek az előző állapotok a(z) %s dokumentumhoz tartoznak, most viszont a(z) %s van megnyitva, ezért a "
    u"visszaállítás nem történt meg.",
    /* 166 */
    u"A szerveren lévő példány megváltozott, mióta megnyitottad (valaki más is módosította). Balra a "
    u"szerveren most lévő, jobbra a te változatod. Lecserélem: a tiéd kerül a helyére; Meghagyom: a "
    u"szerveren lévő marad és az töltődik be; Mégse: semmi sem változik.",
    /* 167 */
    u"A nem mentett módosítások biztonsági másolata nem írható ide: %s%s%sAmíg ez így marad, egy "
    u"összeomláskor a módosítások elveszhetnek. A szerkesztés folytatható, de mentsd a dokumentumot!",
    /* 168 */
    u"A visszaállított szövegből nem derül ki, milyen volt a szerveren lévő példány, amikor a módosítás "
    u"kezdődött, így az is lehet, hogy azóta valaki más megváltoztatta. Balra a szerveren most lévő, "
    u"jobbra a te változatod. Lecserélem: a tiéd kerül a helyére; Meghagyom: a szerveren lévő marad és az "
    u"töltődik be; Mégse: semmi sem változik.",
    /* 169 */
    u"A csere %s helyen változtatná meg a lapot: ennyit a böngésző nem tud visszavonni, így a csere "
    u"visszavonás nélkül történne. Így is cseréled?",
    /* 170 */
    u"A szerveren lévő példány nem olvasható, ezért nem mentettem (a szerveren semmi sem változott):",
    /* 171 */
    u"A szerkesztett lap nem válaszolt időben (talán egy szkriptje foglalja le), ezért nem mentettem (a "
    u"szerveren semmi sem változott). Kis idő múlva próbáld újra.",
    /* 172 */
    u"A tesztfájl neve (%s) megegyezik a mentendő lap nevével, így a feltöltés magát a lapot írná felül, "
    u"és egy félbeszakadt mentés csonkán hagyná. Semmi sem változott a szerveren. Adj meg más nevet az "
    u"\"FTP kapcsolatok kezelése\" ablakban!",
};

// Entries are matched to Msg by position alone; the names in the comments are not checked by the
// compiler. A new enumerator needs its sentence at the same position, before MsgCount. One
// sentence too many fails to compile, but one too few leaves a null pointer at the end, and one
// out of order shows the wrong text under a valid name. The sentences hold no line breaks: a "%s"
// squeezed between two sentences, as after "helyen." in RenameOntoExisting, leaves the separator
// to the caller. TrustChanged takes seven arguments in all.
const char16_t *const kNamed[int(Msg::MsgCount)] = {
    /* TrustTitle */ u"Kiszolgáló azonossága",
    /* TrustUnknown */
    u"A(z) %s kiszolgáló azonosságát a rendszer nem tudja igazolni.%s%s%sCsak akkor fogadd el, ha biztosan "
    u"tudod, hogy ez a kiszolgáló saját azonosítója. Megbízol benne, és a program jegyezze meg?",
    /* TrustChanged */
    u"FIGYELEM! A(z) %s kiszolgáló azonosítója megváltozott, mióta elfogadtad!%sKorábbi ujjlenyomat: %s%s"
    u"Mostani ujjlenyomat: %s%s%sLehet szabályos csere, de az is lehet, hogy valaki a kiszolgáló és a gép "
    u"közé állt, hogy megszerezze a jelszavadat.",
    /* TrustReplace */
    u"Elfogadod az új azonosítót a korábbi helyett? Csak akkor tedd, ha a kiszolgáló gazdája megerősítette a "
    u"cserét.",
    /* TrustNotSaved */ u"A megbízható kiszolgálók listája nem menthető: %s",
    /* TrustSubject */ u"Tulajdonos: %s",
    /* TrustIssuer */ u"Kibocsátó: %s",
    /* TrustValidity */ u"Érvényes: %s – %s",
    /* TrustFingerprint */ u"SHA-256 ujjlenyomat: %s",
    /* TrustProblem */ u"Probléma: %s",
    /* RenameOntoExisting */ u"%s már létezik ezen a helyen.%sAz átnevezés felülírja. Folytatod?",
};

} // namespace

// Looks up and fills in one step, so no unfilled placeholder of the sentence reaches the caller;
// an empty list simply removes them. TrustSubject with {"abc"} gives "Tulajdonos: abc", and with
// no arguments "Tulajdonos: ".
QString GM(Msg m, const QStringList &args)
{
    const int i = int(m);
    // Both bounds are tested on the int, because a Msg made by a cast can hold a value that names
    // no sentence. MsgCount itself is refused too, being one past the last entry.
    if (i < 0 || i >= int(Msg::MsgCount))
        return {};
    // The table holds zero-terminated UTF-16, so fromUtf16 finds the length itself, and the
    // QString gets its own copy of the text.
    return Messages::fill(QString::fromUtf16(kNamed[i]), args);
}

// Returns the raw template: any "%s" is left in place, for fill or placeholders to work on. Use
// the overload with arguments for a sentence that has them, or the marks appear in the result.
// Number 53 is a pair of texts joined by a bar, which shortHint and longHint can take apart.
QString Messages::GM(int index)
{
    // Valid numbers run from 0 to Count - 1; anything else would read outside the array. The empty
    // string given instead passes through the other members without harm: filled, it stays empty,
    // and it has 0 placeholders.
    if (index < 0 || index >= Count)
        return {};
    // The slot is found by position alone, and the numbers in the table's comments are only
    // labels. Inserting or removing a sentence in the middle would shift every later one to a
    // wrong number, so new sentences belong at the end and a dropped one must leave its slot
    // occupied. The table is sized by Count, so a list that is too short still compiles and ends
    // in null pointers.
    return QString::fromUtf16(kMessages[index]);
}

// Copies tpl and replaces the n-th "%s" with the n-th argument, in one pass from left to right.
// Text that came from an argument is not scanned again, so a file name or server reply that itself
// contains "%s" comes through unchanged and cannot swallow the next argument; repeated replacing
// over the whole string would lose that. With "%s/%s" and {"a%s", "b"} the result is "a%s/b".
// Surplus arguments are ignored.
QString Messages::fill(const QString &tpl, const QStringList &args)
{
    QString out;
    // Only a guess that saves reallocations: 64 extra characters cover short arguments, and longer
    // ones make the string grow as usual.
    out.reserve(tpl.size() + 64);
    // Counts the placeholders met, not the arguments used, so it may run past the end of args.
    int argIndex = 0;
    for (int i = 0; i < tpl.size(); ++i) {
        // The next character is read only after the length test, so a "%" at the very end is
        // copied as plain text. There is no escape sequence: "%d" stays as it is, while "%%s"
        // keeps its first "%" and has the rest replaced.
        if (tpl.at(i) == u'%' && i + 1 < tpl.size() && tpl.at(i + 1) == u's') {
            // A placeholder without an argument vanishes instead of staying visible: number 75,
            // "Fájl feltöltése (%s/%s)...%s", with {"2", "5"} becomes "Fájl feltöltése (2/5)...".
            if (argIndex < args.size())
                out += args.at(argIndex);
            ++argIndex;
            // Steps onto the "s", and the loop's own increment then moves past it; without this
            // the letter would be copied after the argument.
            ++i;
        } else {
            out += tpl.at(i);
        }
    }
    return out;
}

// Arguments go in the order the placeholders have in the Hungarian sentence: number 100 takes the
// field first and the faulty value second. Rewording a sentence so that two placeholders trade
// places therefore means trading the arguments at its calls as well, which the compiler cannot
// check.
QString Messages::GM(int index, const QStringList &args)
{
    return fill(GM(index), args);
}

// Tells how many arguments a sentence takes. The count agrees with fill because "%s" cannot
// overlap itself, so each match is one that fill would replace: number 75 gives 3, number 0 gives
// 0. A number outside the table also gives 0, so 0 does not prove that the sentence exists.
int Messages::placeholders(int index)
{
    return int(GM(index).count(QStringLiteral("%s")));
}

// Maps an error class to a fixed sentence that needs no arguments. Some classes cover more than
// one cause, and their sentence then names both, since the class alone cannot tell them apart: Tls
// stands for a failed encrypted connection or an untrusted certificate, LocalFile for a file that
// cannot be written or cannot be read.
QString Messages::errorClass(ErrorClass c)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a class is added; a default would silence it.
    switch (c) {
    // No error gives a null string, so a caller can test the result with isEmpty before showing
    // it.
    case ErrorClass::None:
        return {};
    // The pieces of a split literal are joined at compile time with nothing between them, so in
    // this switch each piece but the last ends with the space that separates the words. Keep that
    // space when rewrapping a sentence.
    case ErrorClass::ConnectionRefused:
        return QStringLiteral("A kiszolgáló visszautasította a kapcsolódást (nem fut rajta FTP szolgáltatás "
                              "ezen a porton, vagy tűzfal zárja el).");
    case ErrorClass::HostNotFound:
        return QStringLiteral("A kiszolgáló neve nem található. Ellenőrizd a kiszolgáló címét!");
    case ErrorClass::NetworkUnreachable:
        return QStringLiteral("A hálózat nem érhető el. Van élő internetkapcsolat?");
    case ErrorClass::TimedOut:
        return QStringLiteral("Letelt a várakozási idő: a kiszolgáló nem válaszolt időben.");
    // Says that there is no connection at all, while ConnectionLost says that an existing one
    // broke off.
    case ErrorClass::NotConnected:
        return QStringLiteral("Nincs kapcsolat a kiszolgálóval.");
    case ErrorClass::ConnectionLost:
        return QStringLiteral("Megszakadt a kapcsolat a kiszolgálóval.");
    case ErrorClass::Tls:
        return QStringLiteral("A titkosított kapcsolat (TLS) nem jött létre, vagy a kiszolgáló tanúsítványa "
                              "nem megbízható.");
    case ErrorClass::LoginRefused:
        return QStringLiteral(
            "A kiszolgáló nem fogadta el a bejelentkezést. Ellenőrizd a felhasználónevet és "
            "a jelszót!");
    // The three server classes differ in what the user is told: here the server closed the
    // connection, ServerTemporary advises trying again a little later, and ServerRefused reports a
    // refusal without suggesting a retry.
    case ErrorClass::ServerUnavailable:
        return QStringLiteral("A kiszolgáló bontotta a kapcsolatot (a szolgáltatás most nem elérhető).");
    case ErrorClass::ServerTemporary:
        return QStringLiteral(
            "A kiszolgáló átmenetileg nem tudta teljesíteni a kérést. Kis idő múlva próbáld "
            "újra.");
    case ErrorClass::ServerRefused:
        return QStringLiteral("A kiszolgáló visszautasította a kérést.");
    case ErrorClass::LocalFile:
        return QStringLiteral("Egy helyi fájl nem írható vagy nem olvasható.");
    }
    // Reached only by a value that matches no case, such as one made by a cast; the result is the
    // same null string as for None.
    return {};
}

// Built like errorClass, with a switch that has no default, but its sentence has placeholders and
// so goes through fill. A value that matches no case gives a null string, and args is then not
// looked at.
QString Messages::desktop(DesktopText t, const QStringList &args)
{
    switch (t) {
    // The three placeholders stand side by side with no spaces, so the caller decides what
    // surrounds the file name: {"\n", path, "\n"} puts it on a line of its own. Given the path
    // alone, fill would join it directly to the colon before it and to the word after it.
    case DesktopText::NoTextEditor:
        return fill(QStringLiteral("Nem sikerült szövegszerkesztőt indítani a következő fájlhoz:%s%s%s"
                                   "Állítsd be a VISUAL vagy EDITOR környezeti változót, vagy az asztali "
                                   "környezetben a szöveges fájlok (text/plain) alapértelmezett programját."),
                    args);
    }
    return {};
}

// Drops one closing colon, so "Hiba:" becomes "Hiba". Only the last character is looked at: "a::"
// gives "a:", and a colon inside the text stays. An empty text does not end with a colon and comes
// back unchanged, so the length passed to left cannot fall below 0.
QString Messages::LNo(const QString &text)
{
    return text.endsWith(u':') ? text.left(text.size() - 1) : text;
}

// A hint may hold a short and a long part with a bar between them; this takes the long one. Only
// the first bar divides, so a later one stays in the text: "a|b|c" gives "b|c". Number 53,
// "Stílus|Egyéb paraméterek", gives "Egyéb paraméterek".
QString Messages::longHint(const QString &hint)
{
    const int bar = hint.indexOf(u'|');
    // Without a bar the whole hint serves as both parts, so a caller need not know which kind it
    // has. With the bar as last character nothing follows it, and the long part is empty.
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// Counterpart of longHint. Both must divide at the same bar, or a piece of the hint would be lost
// or appear in both parts. "a|b|c" gives "a", and number 53 gives "Stílus".
QString Messages::shortHint(const QString &hint)
{
    const int bar = hint.indexOf(u'|');
    // Position 0 counts as found, so a hint that begins with a bar has an empty short part: "|abc"
    // gives "" here and "abc" from longHint.
    return bar < 0 ? hint : hint.left(bar);
}

} // namespace xet

// hxt::coretext::unicodeOfTexGlyphName: the TeX fonts' glyph names and their characters.
#include "platform/coretext/TexGlyphNames.h"

#include <map>
#include <string>

namespace hxt::coretext {

namespace {

// Glyph names of the Computer Modern and AMS Type 1 fonts that the standard glyph list lacks,
// and the base names left by cmex-style size suffixes, with the character each stands for.
// Written from the Unicode character names; only names with an unambiguous character are here.
std::map<std::string_view, char32_t> const& texFontGlyphNames() {
  // Built on the first call and kept for the rest of the program; the language makes that first
  // initialisation safe when several threads arrive at once. The keys are views of string
  // literals, so they own no memory and never dangle. An entry must not map to 0, because the
  // lookup uses 0 for a missing name. Were a key listed twice, the map would keep the first entry
  // and drop the later one without a word.
  static std::map<std::string_view, char32_t> const names = {
      // Text fonts.
      {"suppress", 0x0337}, {"visiblespace", 0x2423}, {"dotlessj", 0x0237},
      // Math italic.
      {"epsilon1", 0x03F5}, {"theta1", 0x03D1}, {"pi1", 0x03D6}, {"rho1", 0x03F1}, {"sigma1", 0x03C2},
      {"phi1", 0x03D5}, {"star", 0x22C6}, {"flat", 0x266D}, {"natural", 0x266E},
      {"sharp", 0x266F}, {"lscript", 0x2113}, {"triangleright", 0x25B7}, {"triangleleft", 0x25C1},
      {"vector", 0x20D7}, {"tie", 0x2040}, {"slurbelow", 0x2323}, {"slurabove", 0x2322},
      // Math symbols.
      {"diamondmath", 0x22C4}, {"circleminus", 0x2296}, {"circledivide", 0x2298}, {"circledot", 0x2299},
      {"circlecopyrt", 0x25EF}, {"equivasymptotic", 0x224D}, {"precedesequal", 0x2AAF},
      {"followsequal", 0x2AB0}, {"lessmuch", 0x226A}, {"greatermuch", 0x226B}, {"follows", 0x227B},
      {"arrownortheast", 0x2197}, {"arrowsoutheast", 0x2198}, {"arrownorthwest", 0x2196},
      {"arrowsouthwest", 0x2199}, {"similarequal", 0x2243}, {"prime", 0x2032}, {"owner", 0x220B},
      {"triangle", 0x25B3}, {"triangleinv", 0x25BD}, {"negationslash", 0x0338}, {"mapsto", 0x21A6},
      {"Rfractur", 0x211C}, {"Ifractur", 0x2111}, {"latticetop", 0x22A4}, {"unionmulti", 0x228E},
      {"turnstileleft", 0x22A2}, {"turnstileright", 0x22A3}, {"floorleft", 0x230A}, {"floorright", 0x230B},
      {"ceilingleft", 0x2308}, {"ceilingright", 0x2309}, {"angbracketleft", 0x27E8},
      {"angbracketright", 0x27E9}, {"bardbl", 0x2016}, {"arrowbothv", 0x2195}, {"arrowdblbothv", 0x21D5},
      {"wreathproduct", 0x2240}, {"coproduct", 0x2210}, {"unionsq", 0x2294}, {"intersectionsq", 0x2293},
      {"subsetsqequal", 0x2291}, {"supersetsqequal", 0x2292},
      // Bases of the extensible and sized symbols.
      {"parenleft", 0x0028}, {"parenright", 0x0029}, {"bracketleft", 0x005B}, {"bracketright", 0x005D},
      {"braceleft", 0x007B}, {"braceright", 0x007D}, {"slash", 0x002F}, {"backslash", 0x005C},
      {"summation", 0x2211}, {"product", 0x220F}, {"integral", 0x222B}, {"contintegral", 0x222E},
      {"union", 0x222A}, {"intersection", 0x2229}, {"logicaland", 0x2227}, {"logicalor", 0x2228},
      {"circleplus", 0x2295}, {"circlemultiply", 0x2297}, {"radical", 0x221A}, {"hat", 0x0302},
      {"tilde", 0x0303},
  };
  // Handing out a reference avoids copying the map, and iterators from separate calls belong to
  // the same container, so they can be compared. The map is const, so readers on several threads
  // need no lock.
  return names;
}

// cmex names a symbol's sizes and display forms by suffixes of its base name.
constexpr std::string_view kSizeSuffixes[] = {"display", "widest", "wider", "wide", "text",
                                              "Bigg", "bigg", "Big", "big"};

// Exact, case-sensitive search of the first table alone; it knows nothing of the AMS table or of
// size suffixes, which the caller handles. The result 0 means the name is absent, which works
// because no entry holds U+0000.
char32_t lookUpTexGlyphName(std::string_view name) {
  auto const& names = texFontGlyphNames();
  auto const found = names.find(name);
  return found != names.end() ? found->second : 0;
}

// The glyph names of the AMS symbol fonts (msam, msbm) with the text each stands for, as the
// distribution's glyph list for PDF text (pdftex's "glyphtounicode.tex") gives them; a negated
// relation reads as its relation and U+0338 (msbm's "notlessorslnteql": U+2A7D U+0338). Names
// that the standard glyph list already has are left out.
std::map<std::string_view, std::u32string_view> const& amsFontGlyphTexts() {
  // The values are char32_t views, one element per code point, so a length of 1 means exactly one
  // character; unicodeOfTexGlyphName relies on that. Six names stand in the first table too:
  // circleminus, star, triangle, triangleinv, triangleleft and triangleright. Their characters
  // agree in both, and must go on agreeing: textOfTexGlyphName asks this table first and
  // unicodeOfTexGlyphName asks it second, so a change to one copy would make the two functions
  // answer differently.
  static std::map<std::string_view, std::u32string_view> const texts = {
      {"Finv", U"\u2132"}, {"Gmir", U"\u2141"}, {"Omegainv", U"\u2127"}, {"Yen", U"\u00A5"},
      {"angle", U"\u2220"}, {"anticlockwise", U"\u27F2"}, {"approxequal", U"\u2248"},
      {"approxorequal", U"\u224A"}, {"archleftdown", U"\u21B6"}, {"archrightdown", U"\u21B7"},
      {"arrowparrleftright", U"\u21C6"}, {"arrowparrrightleft", U"\u21C4"}, {"arrowtailleft", U"\u21A2"},
      {"arrowtailright", U"\u21A3"}, {"arrowtripleleft", U"\u21DA"}, {"arrowtripleright", U"\u21DB"},
      {"because", U"\u2235"}, {"beth", U"\u2136"}, {"between", U"\u226C"}, {"check", U"\u2713"},
      {"circleR", U"\u00AE"}, {"circleS", U"\u24C8"}, {"circleasterisk", U"\u229B"},
      {"circleequal", U"\u229C"}, {"circleminus", U"\u2296"}, {"circlering", U"\u229A"},
      {"clockwise", U"\u27F3"}, {"complement", U"\u2201"}, {"curlyleft", U"\u21AB"},
      {"curlyright", U"\u21AC"}, {"daleth", U"\u2138"}, {"dblarrowdwn", U"\u21CA"},
      {"dblarrowheadleft", U"\u219E"}, {"dblarrowheadright", U"\u21A0"}, {"dblarrowleft", U"\u21D4"},
      {"dblarrowright", U"\u21D2"}, {"dblarrowup", U"\u21C8"}, {"defines", U"\u225C"},
      {"diamond", U"\u2666"}, {"diamondsolid", U"\u2666"}, {"difference", U"\u224F"},
      {"dividemultiply", U"\u22C7"}, {"dotplus", U"\u2214"}, {"downfall", U"\u22CE"},
      {"downslope", U"\u29F9"}, {"emptyset", U"\u2205"}, {"epsiloninv", U"\u03F6"},
      {"equaldotleftright", U"\u2252"}, {"equaldotrightleft", U"\u2253"}, {"equalorfollows", U"\u22DF"},
      {"equalorgreater", U"\u2A96"}, {"equalorless", U"\u2A95"}, {"equalorprecedes", U"\u22DE"},
      {"equalorsimilar", U"\u2242"}, {"equalsdots", U"\u2251"}, {"eth", U"\u00F0"},
      {"follownotdbleqv", U"\u2ABA"}, {"follownotslnteql", U"\u2AB6"}, {"followornoteqvlnt", U"\u22E9"},
      {"followsorcurly", U"\u227D"}, {"followsorequal", U"\u227F"}, {"forces", U"\u22A9"},
      {"forcesbar", U"\u22AA"}, {"fork", U"\u22D4"}, {"frown", U"\u2322"}, {"geomequivalent", U"\u224E"},
      {"gimel", U"\u05D2"}, {"greaterdbleqlless", U"\u2A8C"}, {"greaterdblequal", U"\u2267"},
      {"greaterdot", U"\u22D7"}, {"greaterlessequal", U"\u22DB"}, {"greaternotdblequal", U"\u2A8A"},
      {"greaternotequal", U"\u2A88"}, {"greaterorapproxeql", U"\u2A86"}, {"greaterorequalslant", U"\u2A7E"},
      {"greaterorless", U"\u2277"}, {"greaterornotdbleql", U"\u2269"}, {"greaterornotequal", U"\u2269"},
      {"greaterorsimilar", U"\u2273"}, {"harpoondownleft", U"\u21C3"}, {"harpoondownright", U"\u21C2"},
      {"harpoonleftright", U"\u21CC"}, {"harpoonrightleft", U"\u21CB"}, {"harpoonupleft", U"\u21BF"},
      {"harpoonupright", U"\u21BE"}, {"integerdivide", U"\u2216"}, {"intercal", U"\u22BA"},
      {"intersectiondbl", U"\u22D2"}, {"kappa", U"\u03BA"}, {"lessdbleqlgreater", U"\u2A8B"},
      {"lessdblequal", U"\u2266"}, {"lessdot", U"\u22D6"}, {"lessequalgreater", U"\u22DA"},
      {"lessnotdblequal", U"\u2A89"}, {"lessnotequal", U"\u2A87"}, {"lessorapproxeql", U"\u2A85"},
      {"lessorequalslant", U"\u2A7D"}, {"lessorgreater", U"\u2276"}, {"lessornotdbleql", U"\u2268"},
      {"lessornotequal", U"\u2268"}, {"lessorsimilar", U"\u2272"}, {"maltesecross", U"\u2720"},
      {"measuredangle", U"\u2221"}, {"muchgreater", U"\u226B"}, {"muchless", U"\u226A"},
      {"multicloseleft", U"\u22C9"}, {"multicloseright", U"\u22CA"}, {"multimap", U"\u22B8"},
      {"multiopenleft", U"\u22CB"}, {"multiopenright", U"\u22CC"}, {"nand", U"\u22BC"},
      {"notapproxequal", U"\u2247"}, {"notarrowboth", U"\u21AE"}, {"notarrowleft", U"\u219A"},
      {"notarrowright", U"\u219B"}, {"notbar", U"\u2224"}, {"notdblarrowboth", U"\u21CE"},
      {"notdblarrowleft", U"\u21CD"}, {"notdblarrowright", U"\u21CF"}, {"notexistential", U"\u2204"},
      {"notfollows", U"\u2281"}, {"notfollowsoreql", U"\u2AB0\u0338"}, {"notforces", U"\u22AE"},
      {"notforcesextra", U"\u22AF"}, {"notgreater", U"\u226F"}, {"notgreaterdblequal", U"\u2267\u0338"},
      {"notgreaterequal", U"\u2271"}, {"notgreaterorslnteql", U"\u2A7E\u0338"}, {"notless", U"\u226E"},
      {"notlessdblequal", U"\u2266\u0338"}, {"notlessequal", U"\u2270"},
      {"notlessorslnteql", U"\u2A7D\u0338"}, {"notparallel", U"\u2226"}, {"notprecedes", U"\u2280"},
      {"notprecedesoreql", U"\u2AAF\u0338"}, {"notsatisfies", U"\u22AD"}, {"notsimilar", U"\u2241"},
      {"notsubseteql", U"\u2288"}, {"notsubsetordbleql", U"\u2AC5\u0338"}, {"notsubsetoreql", U"\u228A"},
      {"notsuperseteql", U"\u2289"}, {"notsupersetordbleql", U"\u2AC6\u0338"},
      {"notsupersetoreql", U"\u228B"}, {"nottriangeqlleft", U"\u22EC"}, {"nottriangeqlright", U"\u22ED"},
      {"nottriangleleft", U"\u22EA"}, {"nottriangleright", U"\u22EB"}, {"notturnstile", U"\u22AC"},
      {"orunderscore", U"\u22BB"}, {"perpcorrespond", U"\u2A5E"}, {"planckover2pi", U"\u210F"},
      {"planckover2pi1", U"\u210F"}, {"precedenotdbleqv", U"\u2AB9"}, {"precedenotslnteql", U"\u2AB5"},
      {"precedeornoteqvlnt", U"\u22E8"}, {"precedesorcurly", U"\u227C"}, {"precedesorequal", U"\u227E"},
      {"primereverse", U"\u2035"}, {"proportional", U"\u221D"}, {"revasymptequal", U"\u22CD"},
      {"revsimilar", U"\u223D"}, {"rightanglene", U"\u231D"}, {"rightanglenw", U"\u231C"},
      {"rightanglese", U"\u231F"}, {"rightanglesw", U"\u231E"}, {"ringinequal", U"\u2256"},
      {"satisfies", U"\u22A8"}, {"shiftleft", U"\u21B0"}, {"shiftright", U"\u21B1"}, {"similar", U"\u223C"},
      {"smile", U"\u2323"}, {"space", U"\u0020"}, {"sphericalangle", U"\u2222"}, {"square", U"\u25A1"},
      {"squaredot", U"\u22A1"}, {"squareimage", U"\u228F"}, {"squareminus", U"\u229F"},
      {"squaremultiply", U"\u22A0"}, {"squareoriginal", U"\u2290"}, {"squareplus", U"\u229E"},
      {"squaresolid", U"\u25A0"}, {"squiggleleftright", U"\u21AD"}, {"squiggleright", U"\u21DD"},
      {"star", U"\u22C6"}, {"subsetdbl", U"\u22D0"}, {"subsetdblequal", U"\u2AC5"},
      {"subsetnoteql", U"\u228A"}, {"subsetornotdbleql", U"\u2ACB"}, {"supersetdbl", U"\u22D1"},
      {"supersetdblequal", U"\u2AC6"}, {"supersetnoteql", U"\u228B"}, {"supersetornotdbleql", U"\u2ACC"},
      {"therefore", U"\u2234"}, {"triangle", U"\u25B3"}, {"triangledownsld", U"\u25BC"},
      {"triangleinv", U"\u25BD"}, {"triangleleft", U"\u25C1"}, {"triangleleftequal", U"\u22B4"},
      {"triangleleftsld", U"\u25C0"}, {"triangleright", U"\u25B7"}, {"trianglerightequal", U"\u22B5"},
      {"trianglerightsld", U"\u25B6"}, {"trianglesolid", U"\u25B2"}, {"uniondbl", U"\u22D3"},
      {"uprise", U"\u22CF"}, {"upslope", U"\u29F8"},
  };
  return texts;
}

} // namespace

// Answers from the AMS table where it can and leaves every other name to unicodeOfTexGlyphName.
// "notlessorslnteql" gives two characters here, while "summationtext" misses the AMS table, loses
// its suffix in the other function and comes back as the single character U+2211.
std::u32string textOfTexGlyphName(std::string_view glyphName) {
  auto const& texts = amsFontGlyphTexts();
  // This search has to come before the single-character one, which answers 0 for a text of two
  // characters; without it those names would come out empty.
  if (auto const found = texts.find(glyphName); found != texts.end()) {
    // The view is copied into a string of its own, so the caller may change or keep the result
    // freely.
    return std::u32string(found->second);
  }
  char32_t const character = unicodeOfTexGlyphName(glyphName);
  // The 0 must be turned into an empty string by hand: a string of one U+0000 has length 1, and a
  // caller testing empty() would take the unknown name for a known one.
  return character != 0 ? std::u32string(1, character) : std::u32string();
}

// Joins the keys of both tables, the first table's names and then the AMS names, each run in the
// map's sorted order. Nothing removes repeats, so a name held by both tables, such as "star",
// appears twice. The views point at string literals and outlive the returned vector.
std::vector<std::string_view> texGlyphNameList() {
  std::vector<std::string_view> names;
  for (auto const& entry : texFontGlyphNames()) {
    names.push_back(entry.first);
  }
  for (auto const& entry : amsFontGlyphTexts()) {
    names.push_back(entry.first);
  }
  return names;
}

// Only a whole name counts, with no suffix taken off: "square" is true and "squarebig" is false. A
// name that the first table holds as well, such as "star", is still true.
bool isAmsFontGlyphName(std::string_view glyphName) { return amsFontGlyphTexts().count(glyphName) != 0; }

// Tries the whole name in the first table, then in the AMS table, and only then as a base name
// with a size suffix. Whole names go first so that an entry which happened to end like a suffix
// would be found as it stands and not cut short.
char32_t unicodeOfTexGlyphName(std::string_view glyphName) {
  // The condition both stores the character and tests it, so 0 falls through to the next step.
  if (char32_t const direct = lookUpTexGlyphName(glyphName)) {
    return direct;
  }
  if (auto const ams = amsFontGlyphTexts().find(glyphName); ams != amsFontGlyphTexts().end()) {
    // A name found here ends the search even when its text is longer than one character:
    // "notforces" gives U+22AE, while "notsubsetordbleql", with two, gives 0 and is not tried for
    // a suffix.
    return ams->second.size() == 1 ? ams->second[0] : 0;
  }
  // No suffix in the list is the ending of another ("Bigg" does not end in "Big", nor "wider" in
  // "wide"), so at most one can match and their order does not matter. If a new suffix ended in a
  // shorter one, the longer would have to stand first. Case counts: "Big" and "big" are separate
  // entries.
  for (std::string_view const suffix : kSizeSuffixes) {
    // The name must be strictly longer than the suffix. This keeps the subtraction from wrapping
    // below zero, which would make substr throw, and it leaves a base of at least one character,
    // so plain "text" is not split. For "parenleftbig", 12 - 3 = 9, and the characters from 9 on
    // are "big".
    if (glyphName.size() > suffix.size() && glyphName.substr(glyphName.size() - suffix.size()) == suffix) {
      // The base, "parenleft" in that case, is looked up in the first table only, giving U+0028.
      // One suffix is removed and no more: "parenleftbigbig" leaves "parenleftbig", which is no
      // entry, so the result is 0. A base known only to the AMS table gives 0 as well.
      return lookUpTexGlyphName(glyphName.substr(0, glyphName.size() - suffix.size()));
    }
  }
  // Reached by names with no entry and no known suffix, and by the empty name, which is no key and
  // is longer than no suffix.
  return 0;
}

} // namespace hxt::coretext

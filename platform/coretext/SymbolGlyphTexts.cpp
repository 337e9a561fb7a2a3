// hxt::coretext::symbolGlyphText: the tables of the symbol fonts' glyph names and their texts.
#include "platform/coretext/SymbolGlyphTexts.h"

#include <algorithm>
#include <map>

namespace hxt::coretext {

namespace {

// The tables are laid out by hand, several entries a line.
// clang-format off

// The sizes of a delimiter and the forms of a big operator, as the math extension fonts
// suffix their base names ("parenleftBig", "summationdisplay").
// (txexa's bags have three sizes more, and some of its operators end in "disp").
constexpr std::string_view kDelimiterSizes[] = {"big",   "Big",    "bigg",   "Bigg",
                                                "Biggg", "Bigggg", "Biggggg"};
constexpr std::string_view kOperatorForms[] = {"text", "display", "disp"};

// A delimiter of every size reads as its character; written from the Unicode character names.
constexpr std::pair<std::string_view, std::u32string_view> kDelimiters[] = {
    {"parenleft", U"("}, {"parenright", U")"}, {"bracketleft", U"["}, {"bracketright", U"]"},
    {"floorleft", U"\u230A"}, {"floorright", U"\u230B"}, {"ceilingleft", U"\u2308"},
    {"ceilingright", U"\u2309"}, {"braceleft", U"{"}, {"braceright", U"}"},
    {"angbracketleft", U"\u27E8"}, {"angbracketright", U"\u27E9"}, {"slash", U"/"},
    {"backslash", U"\\"}, {"radical", U"\u221A"}, {"dblbracketleft", U"\u27E6"},
    {"dblbracketright", U"\u27E7"}, {"lbag", U"\u27C5"}, {"rbag", U"\u27C6"},
};

// A big operator reads as the n-ary operator, not as the binary one of its base name.
constexpr std::pair<std::string_view, std::u32string_view> kBigOperators[] = {
    {"summation", U"\u2211"}, {"product", U"\u220F"}, {"coproduct", U"\u2210"},
    {"integral", U"\u222B"}, {"contintegral", U"\u222E"}, {"union", U"\u22C3"},
    {"intersection", U"\u22C2"}, {"unionmulti", U"\u2A04"}, {"logicaland", U"\u22C0"},
    {"logicalor", U"\u22C1"}, {"circleplus", U"\u2A01"}, {"circlemultiply", U"\u2A02"},
    {"circledot", U"\u2A00"}, {"unionsq", U"\u2A06"},
    // txexa and pxexa: multiple and contour integrals, the square operators and the variants.
    {"intersectionsq", U"\u2A05"}, {"intersectmulti", U"\u22C2+"}, {"unionsqmulti", U"\u2A06+"},
    {"intersectsqmulti", U"\u2A05+"}, {"iinteg", U"\u222C"}, {"iiinteg", U"\u222D"},
    {"iiiinteg", U"\u2A0C"}, {"idotinteg", U"\u222B\u22EF\u222B"}, {"dblcontinteg", U"\u222F"},
    {"tplcontinteg", U"\u2230"}, {"cntrclckwcontinteg", U"\u2233"}, {"clckwcontinteg", U"\u2232"},
    {"varcntrclckwcontinteg", U"\u2233"}, {"varclckwcontinteg", U"\u2232"},
    {"squarecontinteg", U"\u2A16"}, {"fIntegral", U"\u2A0F"}, {"cntrclclwdblcontinteg", U"\u222F"},
    {"varclclwdblcontinteg", U"\u222F"}, {"clclwdblcontinteg", U"\u222F"},
    {"varcntrclclwdblcontinteg", U"\u222F"}, {"cntrclclwtplcontinteg", U"\u2230"},
    {"varclclwtplcontinteg", U"\u2230"}, {"clclwtplcontinteg", U"\u2230"},
    {"varcntrclclwtplcontinteg", U"\u2230"}, {"squarecontdblinteg", U"\u222F"},
    {"squareconttplinteg", U"\u2230"},
};

// Wide accents, whole glyphs, and the pieces of built-up delimiters and arrows.
constexpr std::pair<std::string_view, std::u32string_view> kMathExtension[] = {
    // Wide accents read as the spacing accent.
    {"hatwide", U"\u02C6"}, {"hatwider", U"\u02C6"}, {"hatwidest", U"\u02C6"},
    {"tildewide", U"\u02DC"}, {"tildewider", U"\u02DC"}, {"tildewidest", U"\u02DC"},
    // The top piece of a built-up delimiter carries its character, as does a lone end piece.
    {"producttext1", U"\u2A09"}, {"productdisplay1", U"\u2A09"}, {"parenlefttp", U"("},
    {"parenrighttp", U")"}, {"dblbracketlefttp", U"\u27E6"}, {"dblbracketrighttp", U"\u27E7"},
    {"bracketlefttp", U"["}, {"bracketrighttp", U"]"}, {"bracelefttp", U"{"},
    {"bracerighttp", U"}"}, {"radicaltp", U"\u221A"}, {"integraltp", U"\u222B"},
    {"arrowtp", U"\u2191"}, {"arrowbt", U"\u2193"}, {"arrowdbltp", U"\u21D1"},
    {"arrowdblbt", U"\u21D3"},
    // The other pieces read as nothing: the character is read once.
    {"parenleftex", U""}, {"parenleftbt", U""}, {"parenrightex", U""}, {"parenrightbt", U""},
    {"bracketleftex", U""}, {"bracketleftbt", U""}, {"bracketrightex", U""},
    {"bracketrightbt", U""}, {"braceleftmid", U""}, {"braceleftbt", U""}, {"bracerightmid", U""},
    {"bracerightbt", U""}, {"braceex", U""}, {"arrowvertex", U""}, {"arrowvertexdbl", U""},
    {"arrowhorizex", U""}, {"vextendsingle", U""}, {"vextenddouble", U""}, {"radicalbt", U""},
    {"radicalvertex", U""}, {"radicalex", U""}, {"integralex", U""}, {"integralbt", U""},
    // An over- or underbrace is drawn of all four tips (plain TeX's \downbracefill and
    // \upbracefill, in different orders), so no tip tells which brace it is part of: the brace
    // is a decoration of the formula and reads as nothing.
    {"bracehtipdownleft", U""}, {"bracehtipdownright", U""}, {"bracehtipupleft", U""},
    {"bracehtipupright", U""}, {"bracehext", U""}, {"dblbracketleftbt", U""},
    {"dblbracketrightbt", U""}, {"dblbracketleftex", U""}, {"dblbracketrightex", U""},
    // The bars and hooks that arrows are joined from (\mapsto is the bar and \rightarrow), and
    // the stroke the text fonts lay over a letter to make another ("\L").
    {"mapsto", U""}, {"arrowhookleft", U""}, {"suppress", U""}, {"arrowhookright", U""},
    {"mapsfrom", U""}, {"Mapsto", U""}, {"Mapsfrom", U""}, {"mmapsto", U""}, {"mmapsfrom", U""},
    {"Mmapsto", U""}, {"Mmapsfrom", U""}, {"leadstoext", U""}, {"axisshort", U""},
};

// The txfonts and pxfonts symbol fonts' names (txsya, txsyb, txsyc, txmia and their px twins)
// that the glyph list lacks, read as the character each draws; a symbol Unicode has no one
// character for reads as the characters it is made of.
constexpr std::pair<std::string_view, std::u32string_view> kTxSymbols[] = {
    // txsya, txsyb.
    {"squaresmallsolid", U"\u25AA"}, {"arrowaxisright", U"\u21E2"}, {"arrowaxisleft", U"\u21E0"},
    {"lessornotsimilar", U"\u22E6"}, {"greaterornotsimilar", U"\u22E7"}, {"notsimequal", U"\u2244"},
    {"subsetornoteql", U"\u228A"}, {"supersetornoteql", U"\u228B"}, {"notshortbar", U"\u2224"},
    {"notshortparallel", U"\u2226"}, {"barshort", U"\u2223"}, {"parallelshort", U"\u2225"},
    // txsyc.
    {"medcircle", U"\u26AA"}, {"medbullet", U"\u26AB"}, {"parallel1", U"\u2225"},
    {"nparallel", U"\u2AFD\u0338"}, {"nparallel1", U"\u2226"}, {"colonapprox", U":\u2248"},
    {"colonsim", U":\u223C"}, {"coloncolonapprox", U"\u2237\u2248"},
    {"coloncolonsim", U"\u2237\u223C"}, {"doteq", U"\u2250"}, {"multimapinv", U"\u27DC"},
    {"multimapboth", U"\u29DF"}, {"solidmultimap", U"\u22B8"}, {"solidmultimapinv", U"\u27DC"},
    {"solidmultimapboth", U"\u29DF"}, {"rsolidmultimapboth", U"\u29DF"},
    {"lsolidmultimapboth", U"\u29DF"}, {"forcesextra", U"\u22AB"}, {"Forcesbar", U"\u22AA"},
    {"simequal", U"\u2245"}, {"precedesordblequal", U"\u2AB3"}, {"followsordblequal", U"\u2AB4"},
    {"notprecedesorsimilar", U"\u227E\u0338"}, {"notfollowsorsimilar", U"\u227F\u0338"},
    {"notlessorsimilar", U"\u2274"}, {"notgreaterorsimilar", U"\u2275"},
    {"notlessorapproxeql", U"\u2A85\u0338"}, {"notgreaterorapproxeql", U"\u2A86\u0338"},
    {"notprecedesorcurly", U"\u22E0"}, {"notfollowsorcurly", U"\u22E1"},
    {"notgreaterorless", U"\u2279"}, {"notlessorgreater", U"\u2278"},
    {"notdifference", U"\u224F\u0338"}, {"notgeomequivalent", U"\u224E\u0338"},
    {"notrevsimilar", U"\u223D\u0338"}, {"notrevasymptequal", U"\u22CD\u0338"},
    {"nequal", U"\u2260"}, {"nequivasymptotic", U"\u226D"}, {"nequivalence", U"\u2262"},
    {"nsimilar", U"\u2241"}, {"napproxequal", U"\u2249"}, {"npropersubset", U"\u2284"},
    {"npropersuperset", U"\u2285"}, {"nlessmuch", U"\u226A\u0338"},
    {"ngreatermuch", U"\u226B\u0338"}, {"notapproxorequal", U"\u224A\u0338"},
    {"notfollowsorequal", U"\u2AB7\u0338"}, {"notprecedesorequal", U"\u2AB8\u0338"},
    {"notprecedesordblequal", U"\u2AB3\u0338"}, {"notfollowsordblequal", U"\u2AB4\u0338"},
    {"nsimilarequal", U"\u2244"}, {"nelement", U"\u2209"}, {"nowner", U"\u220C"},
    {"notsubsetdbl", U"\u22D0\u0338"}, {"notsupersetdbl", U"\u22D1\u0338"},
    {"nsubsetsqequal", U"\u22E2"}, {"nsupersetsqequal", U"\u22E3"}, {"colonequal", U"\u2254"},
    {"equalcolon", U"\u2255"}, {"colonbar", U":\u2212"}, {"barcolon", U"\u2239"},
    {"Colonequal", U"\u2A74"}, {"Equalcolon", U"=\u2237"}, {"Colonbar", U"\u2237\u2212"},
    {"Barcolon", U"\u2212\u2237"}, {"strict", U"\u297D"}, {"strictinverse", U"\u297C"},
    {"strictboth", U"\u297C\u297D"}, {"ampersandinv", U"\u214B"}, {"lbag", U"\u27C5"},
    {"rbag", U"\u27C6"}, {"lbagbig", U"\u27C5"}, {"rbagbig", U"\u27C6"}, {"oless", U"\u29C0"},
    {"ogreater", U"\u29C1"}, {"owedge", U"\u2227\u20DD"}, {"ovee", U"\u2228\u20DD"},
    {"circlebar", U"\u29B6"}, {"circlebackslash", U"\u29B8"}, {"multicloseleft1", U"\u22C9"},
    {"multicloseright1", U"\u22CA"}, {"multicloseboth1", U"\u2A1D"}, {"multiopenboth1", U"\u22C8"},
    {"multicloseboth", U"\u22C8"}, {"multiopenboth", U"\u22C8"}, {"Diamond", U"\u25C7"},
    {"Diamondsolid", U"\u25C6"}, {"intersectmulti", U"\u2229+"},
    {"notsquareimage", U"\u228F\u0338"}, {"notsquareoriginal", U"\u2290\u0338"},
    {"dashedarrowleft", U"\u21E0"}, {"dashedarrowright", U"\u21E2"},
    {"dashedarrowboth", U"\u21E0\u21E2"}, {"squiggleleft", U"\u21DC"},
    {"notdblarrowheadright", U"\u2900"}, {"notdblarrowheadleft", U"\u2B34"},
    {"squareasterisk", U"\u29C6"}, {"squarebackslash", U"\u29C5"}, {"squarebar", U"\u25EB"},
    {"squareslash", U"\u29C4"}, {"Wreathproduct", U"\u2240"}, {"lambdaslash", U"\u019B"},
    {"lambdabar", U"\u03BB\u0335"}, {"club1", U"\u2667"}, {"diamond1", U"\u2666"},
    {"heart1", U"\u2665"}, {"spade1", U"\u2664"}, {"Arrownortheast", U"\u21D7"},
    {"Arrowsoutheast", U"\u21D8"}, {"Arrownorthwest", U"\u21D6"}, {"Arrowsouthwest", U"\u21D9"},
    {"Latticetop", U"\u2AEA"}, {"Perpendicular", U"\u2AEB"}, {"leadsto", U"\u2933"},
    {"squareunionmulti", U"\u2294+"}, {"squareintersectmulti", U"\u2293+"},
    {"squareright", U"\u25A1\u2192"}, {"squareleft", U"\u2190\u25A1"},
    {"squaredotright", U"\u22A1\u2192"}, {"squaredotleft", U"\u2190\u22A1"},
    {"Diamondright", U"\u25C7\u2192"}, {"Diamondleft", U"\u2190\u25C7"},
    {"Diamonddotright", U"\u27D0\u2192"}, {"Diamonddotleft", U"\u2190\u27D0"},
    {"squareRight", U"\u25A1\u21D2"}, {"squareLeft", U"\u21D0\u25A1"},
    {"squaredotRight", U"\u22A1\u21D2"}, {"squaredotLeft", U"\u21D0\u22A1"},
    {"DiamondRight", U"\u25C7\u21D2"}, {"DiamondLeft", U"\u21D0\u25C7"},
    {"DiamonddotRight", U"\u27D0\u21D2"}, {"DiamonddotLeft", U"\u21D0\u27D0"},
    {"Diamonddot", U"\u27D0"}, {"circleright", U"\u25CB\u2192"}, {"circleleft", U"\u2190\u25CB"},
    {"circledotright", U"\u2299\u2192"}, {"circledotleft", U"\u2190\u2299"},
    {"opentrans", U"\u2AEF"}, {"solidtrans", U"\u2AEF"}, {"topsolidtrans", U"\u2AEF"},
    {"topopentrans", U"\u2AEF"},
    // txmia: the variant letters and the blackboard bold alphabet.
    {"g1", U"g"}, {"y1", U"y"}, {"v1", U"v"}, {"w1", U"w"}, {"bbk", U"\U0001D55C"},
    {"bbA", U"\U0001D538"}, {"bbB", U"\U0001D539"}, {"bbC", U"\u2102"}, {"bbD", U"\U0001D53B"},
    {"bbE", U"\U0001D53C"}, {"bbF", U"\U0001D53D"}, {"bbG", U"\U0001D53E"}, {"bbH", U"\u210D"},
    {"bbI", U"\U0001D540"}, {"bbJ", U"\U0001D541"}, {"bbK", U"\U0001D542"}, {"bbL", U"\U0001D543"},
    {"bbM", U"\U0001D544"}, {"bbN", U"\u2115"}, {"bbO", U"\U0001D546"}, {"bbP", U"\u2119"},
    {"bbQ", U"\u211A"}, {"bbR", U"\u211D"}, {"bbS", U"\U0001D54A"}, {"bbT", U"\U0001D54B"},
    {"bbU", U"\U0001D54C"}, {"bbV", U"\U0001D54D"}, {"bbW", U"\U0001D54E"}, {"bbX", U"\U0001D54F"},
    {"bbY", U"\U0001D550"}, {"bbZ", U"\u2124"},
};

// The text companion fonts' (TS1: tcrm, txfonts' tcx) names that the glyph list lacks; the
// ties read as the character tie, the invisible marks and T1's zero of the per-mille sign (set
// beside a percent sign) as nothing, as does the Euler fonts' empty "ghost".
constexpr std::pair<std::string_view, std::u32string_view> kTextCompanion[] = {
    {"tieaccentlowercase", U"\u2040"}, {"tieaccentcapital", U"\u2040"},
    {"newtieaccentlowercase", U"\u2040"}, {"newtieaccentcapital", U"\u2040"},
    {"capitalcompwordmark", U""}, {"ascendercompwordmark", U""}, {"ghost", U""},
    {"perthousandzero", U""}, {"hyphendbl", U"\u2E40"}, {"hyphendblchar", U"\u2E40"},
    {"bigcircle", U"\u25EF"}, {"openbracketleft", U"\u27E6"}, {"openbracketright", U"\u27E7"},
    {"born", U"*"}, {"died", U"\u2020"}, {"divorced", U"\u26AE"}, {"married", U"\u26AD"},
    {"leaf", U"\u2766"}, {"tildelow", U"\u02F7"}, {"naira", U"\u20A6"}, {"guarani", U"\u20B2"},
    {"peso", U"\u20B1"}, {"recipe", U"\u211E"}, {"pilcrow", U"\u00B6"}, {"baht", U"\u0E3F"},
    {"discount", U"\u2052"}, {"servicemark", U"\u2120"}, {"guillbracketleft", U"\u2045"},
    {"guillbracketright", U"\u2046"}, {"copyleft", U"\U0001F12F"}, {"circledP", U"\u2117"},
    {"asciigrave", U"`"}, {"asciibreve", U"\u02D8"}, {"asciicaron", U"\u02C7"},
    {"aciiacutedbl", U"\u02DD"}, {"asciigravedbl", U"\u02F5"}, {"asciidieresis", U"\u00A8"},
    {"asciimacron", U"\u00AF"}, {"asciiacute", U"\u00B4"},
};

// The wasy fonts' (wasysym's) names, each its command's name; the few with no character of
// their own in Unicode (\pointer, \clock, the gluons) are left out.
constexpr std::pair<std::string_view, std::u32string_view> kWasySymbols[] = {
    {"APLup", U"\u234B"}, {"APLdown", U"\u2352"}, {"lhd", U"\u25C1"}, {"unlhd", U"\u22B4"},
    {"rhd", U"\u25B7"}, {"unrhd", U"\u22B5"}, {"recorder", U"\u2315"}, {"phone", U"\u260E"},
    {"checked", U"\u2713"}, {"bell", U"\U0001F514"}, {"eigthnote", U"\u266A"},
    {"halfnote", U"\U0001D15E"}, {"fullnote", U"\U0001D15D"}, {"twonotes", U"\u266B"},
    {"LHD", U"\u25C0"}, {"RHD", U"\u25B6"}, {"lightning", U"\u2607"}, {"ascnode", U"\u260A"},
    {"descnode", U"\u260B"}, {"diameter", U"\u2300"}, {"aries", U"\u2648"}, {"invneg", U"\u2310"},
    {"varprop", U"\u221D"}, {"varangle", U"\u2222"}, {"CIRCLE", U"\u25CF"}, {"Circle", U"\u25CB"},
    {"LEFTCIRCLE", U"\u25D6"}, {"RIGHTCIRCLE", U"\u25D7"}, {"Leftcircle", U"\u25D0"},
    {"Rightcircle", U"\u25D1"}, {"rightturn", U"\u21BB"}, {"leftturn", U"\u21BA"},
    {"leftmoon", U"\u263E"}, {"rightmoon", U"\u263D"}, {"mercury", U"\u263F"},
    {"leftarrowhead", U"\u2B9C"}, {"uparrowhead", U"\u2B9D"}, {"rightarrowhead", U"\u2B9E"},
    {"downarrowhead", U"\u2B9F"}, {"smiley", U"\u263A"}, {"blacksmiley", U"\u263B"},
    {"frownie", U"\u2639"}, {"agemO", U"\u2127"}, {"Bowtie", U"\u22C8"}, {"Box", U"\u25A1"},
    {"XBox", U"\u2612"}, {"kreuz", U"\u2720"}, {"hexagon", U"\u2B21"}, {"varhexagon", U"\u2B22"},
    {"AC", U"\u223F"}, {"sqsubset", U"\u228F"}, {"sqsupset", U"\u2290"}, {"apprle", U"\u2272"},
    {"apprge", U"\u2273"}, {"hexstar", U"\u2736"}, {"davidsstar", U"\u2721"},
    {"pentagon", U"\u2B20"}, {"pentastar", U"\u2606"}, {"UParrow", U"\u21E7"},
    {"DOWNarrow", U"\u21E9"}, {"Paragraph", U"\u00B6"}, {"zh", U"\u0292"}, {"applecmd", U"\u2318"},
    {"inve", U"\u0259"}, {"conjunction", U"\u260C"}, {"opposition", U"\u260D"},
    {"jupiter", U"\u2643"}, {"saturn", U"\u2644"}, {"uranus", U"\u2645"}, {"neptun", U"\u2646"},
    {"pluto", U"\u2647"}, {"taurus", U"\u2649"}, {"gemini", U"\u264A"}, {"cancer", U"\u264B"},
    {"virgo", U"\u264D"}, {"libra", U"\u264E"}, {"scorpio", U"\u264F"}, {"sagittarius", U"\u2650"},
    {"capricorn", U"\u2651"}, {"aquarius", U"\u2652"}, {"pisces", U"\u2653"}, {"permil", U"\u2030"},
    {"dh", U"\u00F0"}, {"openo", U"\u0254"}, {"APLuparrowbox", U"\u2350"},
    {"APLdownarrowbox", U"\u2357"}, {"APLleftarrowbox", U"\u2347"}, {"APLrightarrowbox", U"\u2348"},
    {"varint", U"\u222B"}, {"iint", U"\u222C"}, {"iiint", U"\u222D"}, {"varoint", U"\u222E"},
    {"oiint", U"\u222F"}, {"dispvarint", U"\u222B"}, {"dispiint", U"\u222C"},
    {"dispiiint", U"\u222D"}, {"dispvaroint", U"\u222E"}, {"dispoiint", U"\u222F"},
    {"brokenvert", U"\u00A6"}, {"APLinput", U"\u235E"}, {"APLbox", U"\u2395"},
    {"APLcomment", U"\u235D"},
};

// Zapf Dingbats' numbered glyphs ("a12") and the characters of the Dingbats block (or, where
// Unicode had the symbol before, the older character) that the font's codes were made into.
constexpr std::pair<int, char32_t> kDingbats[] = {
    {1, 0x2701}, {2, 0x2702}, {3, 0x2704}, {4, 0x260E}, {5, 0x2706}, {6, 0x271D}, {7, 0x271E},
    {8, 0x271F}, {9, 0x2720}, {10, 0x2721}, {11, 0x261B}, {12, 0x261E}, {13, 0x270C}, {14, 0x270D},
    {15, 0x270E}, {16, 0x270F}, {17, 0x2711}, {18, 0x2712}, {19, 0x2713}, {20, 0x2714},
    {21, 0x2715}, {22, 0x2716}, {23, 0x2717}, {24, 0x2718}, {25, 0x2719}, {26, 0x271A},
    {27, 0x271B}, {28, 0x271C}, {29, 0x2722}, {30, 0x2723}, {31, 0x2724}, {32, 0x2725},
    {33, 0x2726}, {34, 0x2727}, {35, 0x2605}, {36, 0x2729}, {37, 0x272A}, {38, 0x272B},
    {39, 0x272C}, {40, 0x272D}, {41, 0x272E}, {42, 0x272F}, {43, 0x2730}, {44, 0x2731},
    {45, 0x2732}, {46, 0x2733}, {47, 0x2734}, {48, 0x2735}, {49, 0x2736}, {50, 0x2737},
    {51, 0x2738}, {52, 0x2739}, {53, 0x273A}, {54, 0x273B}, {55, 0x273C}, {56, 0x273D},
    {57, 0x273E}, {58, 0x273F}, {59, 0x2740}, {60, 0x2741}, {61, 0x2742}, {62, 0x2743},
    {63, 0x2744}, {64, 0x2745}, {65, 0x2746}, {66, 0x2747}, {67, 0x2748}, {68, 0x2749},
    {69, 0x274A}, {70, 0x274B}, {71, 0x25CF}, {72, 0x274D}, {73, 0x25A0}, {74, 0x274F},
    {75, 0x2751}, {76, 0x25B2}, {77, 0x25BC}, {78, 0x25C6}, {79, 0x2756}, {81, 0x25D7},
    {82, 0x2758}, {83, 0x2759}, {84, 0x275A}, {85, 0x276F}, {86, 0x2771}, {87, 0x2772},
    {88, 0x2773}, {89, 0x2768}, {90, 0x2769}, {91, 0x276C}, {92, 0x276D}, {93, 0x276A},
    {94, 0x276B}, {95, 0x2774}, {96, 0x2775}, {97, 0x275B}, {98, 0x275C}, {99, 0x275D},
    {100, 0x275E}, {101, 0x2761}, {102, 0x2762}, {103, 0x2763}, {104, 0x2764}, {105, 0x2710},
    {106, 0x2765}, {107, 0x2766}, {108, 0x2767}, {109, 0x2660}, {110, 0x2665}, {111, 0x2666},
    {112, 0x2663}, {117, 0x2709}, {118, 0x2708}, {119, 0x2707}, {120, 0x2460}, {121, 0x2461},
    {122, 0x2462}, {123, 0x2463}, {124, 0x2464}, {125, 0x2465}, {126, 0x2466}, {127, 0x2467},
    {128, 0x2468}, {129, 0x2469}, {130, 0x2776}, {131, 0x2777}, {132, 0x2778}, {133, 0x2779},
    {134, 0x277A}, {135, 0x277B}, {136, 0x277C}, {137, 0x277D}, {138, 0x277E}, {139, 0x277F},
    {140, 0x2780}, {141, 0x2781}, {142, 0x2782}, {143, 0x2783}, {144, 0x2784}, {145, 0x2785},
    {146, 0x2786}, {147, 0x2787}, {148, 0x2788}, {149, 0x2789}, {150, 0x278A}, {151, 0x278B},
    {152, 0x278C}, {153, 0x278D}, {154, 0x278E}, {155, 0x278F}, {156, 0x2790}, {157, 0x2791},
    {158, 0x2792}, {159, 0x2793}, {160, 0x2794}, {161, 0x2192}, {162, 0x27A3}, {163, 0x2194},
    {164, 0x2195}, {165, 0x2799}, {166, 0x279B}, {167, 0x279C}, {168, 0x279D}, {169, 0x279E},
    {170, 0x279F}, {171, 0x27A0}, {172, 0x27A1}, {173, 0x27A2}, {174, 0x27A4}, {175, 0x27A5},
    {176, 0x27A6}, {177, 0x27A7}, {178, 0x27A8}, {179, 0x27A9}, {180, 0x27AB}, {181, 0x27AD},
    {182, 0x27AF}, {183, 0x27B2}, {184, 0x27B3}, {185, 0x27B5}, {186, 0x27B8}, {187, 0x27BA},
    {188, 0x27BB}, {189, 0x27BC}, {190, 0x27BD}, {191, 0x27BE}, {192, 0x279A}, {193, 0x27AA},
    {194, 0x27B6}, {195, 0x27B9}, {196, 0x2798}, {197, 0x27B4}, {198, 0x27B7}, {199, 0x27AC},
    {200, 0x27AE}, {201, 0x27B1}, {202, 0x2703}, {203, 0x2750}, {204, 0x2752}, {205, 0x276E},
    {206, 0x2770},
};

// clang-format on

std::map<std::string, std::u32string_view, std::less<>> const& symbolTable() {
  static std::map<std::string, std::u32string_view, std::less<>> const table = [] {
    std::map<std::string, std::u32string_view, std::less<>> made;
    for (auto const& [base, text] : kDelimiters) {
      for (std::string_view const size : kDelimiterSizes) {
        made.emplace(std::string(base) + std::string(size), text);
      }
    }
    for (auto const& [base, text] : kBigOperators) {
      for (std::string_view const form : kOperatorForms) {
        made.emplace(std::string(base) + std::string(form), text);
      }
    }
    for (auto const& [name, text] : kMathExtension) {
      made.emplace(std::string(name), text);
    }
    for (auto const& [name, text] : kTxSymbols) {
      made.emplace(std::string(name), text);
    }
    for (auto const& [name, text] : kTextCompanion) {
      made.emplace(std::string(name), text);
    }
    for (auto const& [name, text] : kWasySymbols) {
      made.emplace(std::string(name), text);
    }
    return made;
  }();
  return table;
}

// The number of a numbered name ("a12": 12); 0 for any other name.
int dingbatNumber(std::string_view name) {
  if (name.size() < 2 || name.size() > 4 || name[0] != 'a' || name[1] == '0') {
    return 0;
  }
  int number = 0;
  for (char const c : name.substr(1)) {
    if (c < '0' || c > '9') {
      return 0;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

} // namespace

std::optional<std::u32string> symbolGlyphText(std::string_view glyphName, bool dingbatFont) {
  if (int const number = dingbatFont ? dingbatNumber(glyphName) : 0; number != 0) {
    auto const found = std::find_if(std::begin(kDingbats), std::end(kDingbats),
                                    [number](auto const& entry) { return entry.first == number; });
    return found != std::end(kDingbats)
               ? std::optional<std::u32string>(std::u32string(1, found->second))
               : std::nullopt;
  }
  auto const& table = symbolTable();
  if (auto const found = table.find(glyphName); found != table.end()) {
    return std::u32string(found->second);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::u32string_view>> symbolGlyphTexts() {
  std::vector<std::pair<std::string_view, std::u32string_view>> entries;
  for (auto const& [name, text] : symbolTable()) {
    entries.emplace_back(name, text);
  }
  return entries;
}

bool isDingbatFontName(std::string_view fontName) {
  // URW's font is "Dingbats" in TeX Live's copy and "D050000L" in the system's; TeX Live's file
  // is uzdr.pfb, which names the font a TeX font drawn through it takes.
  for (std::string_view const known : {"Dingbats", "PZDR", "pzdr", "uzdr", "D050000L"}) {
    if (fontName.find(known) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

} // namespace hxt::coretext

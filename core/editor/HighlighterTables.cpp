// The highlighter's fixed tables (see HighlighterTables.h).
#include "core/editor/HighlighterTables.h"

#include "common/core/String.h"

namespace zd {

namespace {

// Supplies the highlighter with constant data that drives its change from one mode to another.
// Text after a backslash is compared with the switch texts to find a new mode, and that mode
// number is then the key for two separate lookups. Plain modes get their end marker from a switch
// statement, while code-language modes get a record that holds keywords, end marker, return mode
// and comment delimiters. The two lookups share no mode, so a caller has to ask the one that fits
// or try both. The arrays are private to the file and are reached through the functions at its
// end.
constexpr ZDHighlightModeSwitch kZDHighlightModeSwitchTable[] = {
    {"begin{knitrout}", ZDHighlighterEngineKnitrout},
    {"begin{comment}", ZDHighlighterEngineCommentEnvironment},
    {"begin{verbatim}", ZDHighlighterEngineVerbatim},
    {"begin{Verbatim}", ZDHighlighterEngineVerbatimCapital},
    {"begin{lstlisting}", ZDHighlighterEngineLstlisting},
    {"begin{luacode}", ZDHighlighterEngineLuacode},
    {"begin{luacode*}", ZDHighlighterEngineLuacodeStar},
    {"begin{minted}{python}", ZDHighlighterEngineMintedPython},
    {"begin{minted}", ZDHighlighterEngineMinted},
    {"begin{code}", ZDHighlighterEngineHaskellCode},
    {"Sexpr{", ZDHighlighterEngineInlineR},
    // Stays in LaTeX: listed only so that it is not taken for "verb".
    {"verbatiminput", ZDHighlighterEngineLatex},
    {"verb", ZDHighlighterEngineInlineVerbatim},
    {"path|", ZDHighlighterEnginePathArgument},
    {"Configure{", ZDHighlighterEngineRawArgument},
    {"detokenize{", ZDHighlighterEngineDetokenized},
    {"mintinline{", ZDHighlighterEngineMintinlineLanguage},
    {"lstinline", ZDHighlighterEngineLstinline},
    {"begin{python}", ZDHighlighterEnginePythonEnvironment},
    {"regexp{", ZDHighlighterEngineRawArgument},
};

// Three records share this list: plain R, the chunk mode and the inline mode, so an edit changes
// all three. Control words, functions and data sets sit side by side with nothing to tell them
// apart, so they can't be styled differently from this data. The order is not byte order ("F" is
// followed by "abbreviate", and "airquality" comes after "AIC.logLik"), which rules out a binary
// search. Some entries contain ".", "_" or "-", as in "add.scope", "R_LIBS" and "old-piechart", so
// a scan that stops at the first non-letter would not reach their end.
constexpr std::string_view kZDHighlightRKeywords[] = {
    "if", "else", "for", "while", "repeat", "break", "next", "in", "TRUE", "FALSE", "T", "F", "abbreviate",
    "abline", "abs", "acos", "acosh", "add.scope", "add1", "addTaskCallback", "aggregate", "AIC",
    "AIC.logLik", "airmiles", "airquality", "alias", "alist", "all", "all.equal", "all.equal.POSIXct",
    "all.names", "all.vars", "anova", "anova.glm", "anova.glmlist", "anova.lm", "anova.lmlist", "anova.mlm",
    "anovalist.lm", "anscombe", "any", "aov", "aperm", "append", "apply", "approx", "approxfun", "apropos",
    "Arg", "args", "Arithmetic", "array", "arrows", "as.array", "as.call", "as.factor", "as.character",
    "as.character.octmode", "as.character.POSIXt", "as.complex", "as.data.frame", "as.data.frame.logLik",
    "as.data.frame.matrix", "as.data.frame.model.matrix", "as.data.frame.numeric", "as.data.frame.ordered",
    "as.data.frame.POSIXct", "as.data.frame.POSIXlt", "as.data.frame.table", "as.data.frame.ts",
    "as.data.frame.vector", "as.double", "as.environment", "as.expression", "as.formula", "as.function",
    "as.integer", "as.list", "as.logical", "as.matrix", "as.matrix.noquote", "as.matrix.POSIXlt", "as.name",
    "as.null", "as.numeric", "as.ordered", "as.pairlist", "as.POSIXct", "as.POSIXlt", "as.qr", "as.real",
    "as.single", "as.symbol", "as.table", "as.table.ftable", "as.ts", "as.vector", "asin", "asinh", "assign",
    "assocplot", "atan", "atan2", "atanh", "attach", "attenu", "attitude", "attr", "attr.all.equal",
    "attributes", "autoload", "autoloader", "ave", "axis", "axis.POSIXct", "backsolve", "barplot", "basename",
    "BATCH", "Bessel", "bessel", "besselI", "besselJ", "besselK", "besselY", "Beta", "beta", "Binomial",
    "binomial", "bitmap", "bmp", "body", "box", "boxplot", "boxplot.formula", "boxplot.stats", "bringToTop",
    "browser", "bug.report", "build", "builtins", "bw.bcv", "bw.nrd", "bw.nrd0", "bw.SJ", "bw.ucv", "bxp",
    "by", "bzfile", "C", "c", "c.POSIXct", "c.POSIXlt", "call", "capabilities", "cars", "case.names",
    "casefold", "cat", "Cauchy", "cbind", "cbind.ts", "ceiling", "char.expand", "character", "charmatch",
    "chartr", "check", "check.options", "chickwts", "Chisquare", "chol", "chol2inv", "choose", "chull",
    "class", "close", "close.screen", "close.socket", "closeAllConnections", "cm", "cm.colors",
    "co.intervals", "co2", "codes", "coef", "coefficients", "coefficients.glm", "coefficients.lm", "col",
    "col2rgb", "colMeans", "colnames", "colors", "colours", "colSums", "commandArgs", "comment",
    "compareVersion", "Comparison", "complete.cases", "complex", "conflicts", "Conj", "connection",
    "connections", "contour", "contr.helmert", "contr.poly", "contr.sum", "contr.treatment", "contrasts",
    "contrib.url", "contributors", "Control", "convolve", "cooks.distance", "coplot", "copyright",
    "copyrights", "cor", "cos", "cosh", "count.fields", "cov", "cov.wt", "covratio", "CRAN.packages",
    "crossprod", "cummax", "cummin", "cumprod", "cumsum", "curve", "cut", "cut.POSIXt", "cycle", "D", "data",
    "data.class", "data.entry", "data.frame", "data.matrix", "dataentry", "date", "DateTimeClasses", "dbeta",
    "dbinom", "dcauchy", "dchisq", "de", "debug", "debugger", "delay", "delete.response", "deltat", "demo",
    "density", "deparse", "Deprecated", "deriv", "deriv3", "det", "detach", "dev.control", "dev.copy",
    "dev.copy2eps", "dev.cur", "dev.interactive", "dev.list", "dev.next", "dev.off", "dev.prev", "dev.print",
    "dev.set", "dev2bitmap", "deviance", "device", "Devices", "dexp", "df", "df.residual", "dfbetas",
    "dffits", "dgamma", "dgeom", "dget", "dhyper", "diag", "diff", "diff.ts", "difftime", "digamma", "dim",
    "dimnames", "dir", "dir.create", "dirname", "discoveries", "DLL.version", "dlnorm", "dlogis", "dnbinom",
    "dnorm", "do.call", "dotchart", "double", "download.file", "download.packages", "dpois", "dput", "drop",
    "drop.scope", "drop.terms", "drop1", "dsignrank", "dt", "dummy.coef", "dump", "dump.frames", "dunif",
    "duplicated", "dweibull", "dwilcox", "dyn.load", "dyn.unload", "edit", "edit.data.frame", "edit.default",
    "edit.matrix", "eff.aovlist", "effects", "eigen", "emacs", "end", "environment", "erase.screen", "esoph",
    "euro", "eurodist", "eval", "evalq", "example", "exists", "exp", "expand.grid", "expand.model.frame",
    "expm1", "Exponential", "expression", "Extract", "extractAIC", "factor", "factor.scope", "faithful",
    "family", "family.glm", "family.lm", "FDist", "fft", "fifo", "file", "file.access", "file.append",
    "file.choose", "file.copy", "file.create", "file.exists", "file.info", "file.path", "file.remove",
    "file.rename", "file.show", "files", "filled.contour", "find", "findInterval", "fitted",
    "fitted.values.glm", "fitted.values.lm", "fivenum", "fix", "floor", "flush.console", "Foreign",
    "Formaldehyde", "formals", "format", "format.char", "format.data.frame", "format.default",
    "format.factor", "format.info", "format.octmode", "format.POSIXct", "format.POSIXlt", "format.pval",
    "formatC", "formatDL", "formula", "formula.lm", "formula.terms", "forwardsolve", "fourfoldplot", "frame",
    "freeny", "frequency", "ftable", "ftable.formula", "function", "Gamma", "gamma", "gammaCody", "GammaDist",
    "gaussian", "gc", "gc.time", "gcinfo", "gctorture", "Geometric", "get", "getAllConnections",
    "getCConverterDescriptions", "getCConverterStatus", "getConnection", "geterrmessage",
    "getNativeSymbolInfo", "getNumCConverters", "getOption", "getTaskCallbackNames", "getwd", "gl", "glm",
    "glm.control", "glm.fit", "globalenv", "graphics.off", "gray", "grep", "grey", "grid", "gsub", "gzfile",
    "HairEyeColor", "hasTsp", "hat", "heat.colors", "help", "help.search", "help.start", "Hershey", "hist",
    "hist.POSIXt", "history", "hsv", "Hypergeometric", "I", "identical", "identify", "ifelse", "Im", "image",
    "index.search", "Inf", "infert", "influence.measures", "inherits", "InsectSprays", "INSTALL",
    "install.packages", "installed.packages", "integer", "integrate", "interaction", "interaction.plot",
    "interactive", "intersect", "inverse.gaussian", "inverse.rle", "invisible", "IQR", "iris", "iris3",
    "is.array", "is.atomic", "is.call", "is.character", "is.complex", "is.data.frame", "is.double",
    "is.element", "is.empty.model", "is.environment", "is.expression", "is.factor", "is.finite",
    "is.function", "is.infinite", "is.integer", "is.language", "is.list", "is.loaded", "is.logical",
    "is.matrix", "is.mts", "is.na", "is.na.POSIXlt", "is.name", "is.nan", "is.null", "is.numeric",
    "is.object", "is.ordered", "is.pairlist", "is.qr", "is.R", "is.real", "is.recursive", "is.single",
    "is.symbol", "is.table", "is.ts", "is.unsorted", "is.vector", "isIncomplete", "islands", "ISOdate",
    "ISOdatetime", "ISOLatin1", "isOpen", "isSeekable", "Japanese", "jitter", "jpeg", "julian", "kappa",
    "kronecker", "La.eigen", "La.svd", "labels", "lapply", "layout", "lbeta", "lchoose", "lcm", "legend",
    "length", "LETTERS", "letters", "levels", "lgamma", "library", "library.dynam", "licence", "license",
    "LifeCycleSavings", "limitedLabels", "lines", "lines.formula", "lines.histogram", "lines.ts",
    "link.html.help", "list", "list.files", "lm", "lm.fit", "lm.influence", "lm.wfit", "load", "loadhistory",
    "local", "localeconv", "locales", "locator", "log", "log10", "log1p", "log2", "logb", "Logic", "logical",
    "Logistic", "logLik", "logLik.glm", "logLik.lm", "loglin", "Lognormal", "longley", "lower.tri", "lowess",
    "ls", "ls.diag", "ls.print", "ls.str", "lsf.str", "lsfit", "Machine", "machine", "MacRoman", "mad",
    "mahalanobis", "make.link", "make.names", "make.packages.html", "make.search.html", "make.socket",
    "makepredictcall", "makepredictcall.poly", "manova", "margin.table", "mat.or.vec", "match", "match.arg",
    "match.call", "match.fun", "Math", "Math.POSIXlt", "Math.POSIXt", "matlines", "matmult", "matplot",
    "matpoints", "matrix", "max", "max.col", "mean", "mean.POSIXct", "mean.POSIXlt", "median", "mem.limits",
    "Memory", "memory.limit", "memory.profile", "memory.size", "menu", "merge", "Methods", "methods", "min",
    "missing", "Mod", "mode", "model.extract", "model.frame", "model.matrix", "model.matrix.glm.null",
    "model.matrix.lm", "model.offset", "model.response", "model.tables", "model.weights", "month.abb",
    "month.name", "months", "morley", "mosaicplot", "mtcars", "mtext", "mvfft", "n2mfrow", "NA", "na.action",
    "na.exclude", "na.fail", "na.omit", "na.omit.ts", "na.pass", "name", "names", "NaN", "napredict",
    "naprint", "naresid", "nargs", "native.enc", "nchar", "nclass.FD", "nclass.scott", "nclass.Sturges",
    "ncol", "NegBinomial", "new.env", "newestVersion", "NextMethod", "nextn", "nhtemp", "nlevels", "nlm",
    "noquote", "Normal", "NotYetImplemented", "NotYetUsed", "nrow", "NULL", "numeric", "object.size",
    "objects", "offset", "old-piechart", "old.packages", "on.exit", "open", "Ops", "Ops.POSIXct",
    "Ops.POSIXlt", "Ops.POSIXt", "Ops.ts", "optim", "optimise", "optimize", "options", "OrchardSprays",
    "order", "ordered", "outer", "p.adjust", "package.contents", "package.dependencies",
    "package.description", "package.skeleton", "packageStatus", "page", "pairlist", "pairs", "pairs.formula",
    "palette", "panel.smooth", "par", "Paren", "parent.env", "parent.frame", "parse", "paste", "path.expand",
    "pbeta", "pbinom", "pbirthday", "pcauchy", "pchisq", "pdf", "pentagamma", "persp", "pexp", "pf", "pgamma",
    "pgeom", "phones", "phyper", "pi", "pico", "pictex", "pie", "piechart", "pipe", "PlantGrowth", "Platform",
    "plnorm", "plogis", "plot", "plot.data.frame", "plot.default", "plot.density", "plot.factor",
    "plot.formula", "plot.function", "plot.gam", "plot.histogram", "plot.lm", "plot.mlm", "plot.mts",
    "plot.new", "plot.POSIXct", "plot.POSIXlt", "plot.table", "plot.ts", "plot.TukeyHSD", "plot.window",
    "plot.xy", "plotmath", "pmatch", "pmax", "pmin", "pnbinom", "png", "pnorm", "points", "points.formula",
    "Poisson", "poisson", "poly", "polygon", "polym", "polyroot", "pos.to.env", "POSIXct", "POSIXlt",
    "postscript", "power", "ppoints", "ppois", "precip", "predict", "predict.glm", "predict.lm",
    "predict.mlm", "predict.poly", "preplot", "presidents", "pressure", "pretty", "prettyNum", "print",
    "print.anova", "print.aov", "print.aovlist", "print.AsIs", "print.atomic", "print.by", "print.coefmat",
    "print.connection", "print.data.frame", "print.default", "print.density", "print.difftime",
    "print.dummy.coef", "print.factor", "print.family", "print.formula", "print.ftable", "print.glm",
    "print.hsearch", "print.htest", "print.infl", "print.integrate", "print.libraryIQR", "print.listof",
    "print.lm", "print.logLik", "print.matrix", "print.mtable", "print.noquote", "print.octmode",
    "print.ordered", "print.packageInfo", "print.packageIQR", "print.packageStatus", "print.POSIXct",
    "print.POSIXlt", "print.recordedplot", "print.rle", "print.SavedPlots", "print.simple.list",
    "print.socket", "print.summary.aov", "print.summary.aovlist", "print.summary.glm", "print.summary.lm",
    "print.summary.manova", "print.summary.table", "print.table", "print.tables.aov", "print.terms",
    "print.ts", "print.TukeyHSD", "print.xtabs", "prmatrix", "proc.time", "prod", "profile", "proj", "prompt",
    "prop.table", "ps.options", "psignrank", "pt", "ptukey", "punif", "pushBack", "pushBackLength",
    "pweibull", "pwilcox", "q", "qbeta", "qbinom", "qbirthday", "qcauchy", "qchisq", "qexp", "qf", "qgamma",
    "qgeom", "qhyper", "qlnorm", "qlogis", "qnbinom", "qnorm", "qpois", "qqline", "qqnorm", "qqplot", "qr",
    "qr.Q", "qr.qty", "qr.qy", "qr.R", "qr.resid", "qr.solve", "qr.X", "qsignrank", "qt", "qtukey", "quakes",
    "quantile", "quarters", "quasi", "quasibinomial", "quasipoisson", "quit", "qunif", "quote", "qweibull",
    "qwilcox", "R.home", "R.Version", "R.version", "rainbow", "Random.user", "randu", "range", "rank",
    "rbeta", "rbind", "rbinom", "rcauchy", "rchisq", "Rconsole", "Rd2dvi", "Rd2txt", "Rdconv", "Rdevga",
    "Rdindex", "Re", "read.00Index", "read.csv", "read.csv2", "read.dcf", "read.delim", "read.delim2",
    "read.ftable", "read.fwf", "read.socket", "read.table", "readBin", "readChar", "readline", "readLines",
    "real", "Recall", "recordPlot", "recover", "rect", "reformulate", "reg.finalizer", "regexpr", "relevel",
    "REMOVE", "remove", "remove.packages", "removeCConverter", "removeTaskCallback", "Renviron.site", "rep",
    "replace", "replayPlot", "replications", "require", "reshape", "resid", "residuals", "residuals.glm",
    "residuals.lm", "restart", "return", "rev", "rexp", "rf", "rgamma", "rgb", "rgeom", "rhyper", "rivers",
    "rle", "rlnorm", "rlogis", "rm", "rnbinom", "RNG", "RNGkind", "rnorm", "round", "round.difftime",
    "round.POSIXt", "row", "row.names", "rowMeans", "rownames", "rowsum", "rowSums", "rpois", "Rprof",
    "Rprofile", "rsignrank", "rstandard", "rstudent", "rt", "rug", "runif", "rweibull", "rwilcox", "R_LIBS",
    "SafePrediction", "sample", "sapply", "save", "savehistory", "savePlot", "scale", "scan", "screen", "sd",
    "Sd2Rd", "se.contrast", "search", "searchpaths", "seek", "segments", "select.list", "seq", "seq.POSIXt",
    "sequence", "set.seed", "setCConverterStatus", "setdiff", "setequal", "setwd", "shell", "shell.exec",
    "SHLIB", "showConnections", "sign", "signif", "SignRank", "sin", "single", "sinh", "sink", "sleep",
    "socketConnection", "solve", "sort", "sort.list", "source", "Special", "spline", "splinefun", "split",
    "split.screen", "sprintf", "sqrt", "stack", "stack.loss", "stack.x", "stackloss", "stars", "start",
    "Startup", "stat.anova", "state", "stderr", "stdin", "stdout", "stem", "step", "stop", "stopifnot",
    "storage.mode", "str", "str.logLik", "str.POSIXt", "strftime", "strheight", "stripchart", "strptime",
    "strsplit", "structure", "strwidth", "strwrap", "sub", "Subscript", "subset", "substitute", "substr",
    "substring", "sum", "Summary", "summary", "summary.aov", "summary.aovlist", "summary.connection",
    "Summary.data.frame", "summary.data.frame", "summary.default", "Summary.factor", "summary.factor",
    "summary.glm", "summary.infl", "summary.lm", "summary.manova", "summary.matrix", "summary.mlm",
    "summary.packageStatus", "Summary.POSIXct", "summary.POSIXct", "Summary.POSIXlt", "summary.POSIXlt",
    "summary.table", "sunflowerplot", "sunspots", "svd", "sweep", "swiss", "switch", "symbol.C", "symbol.For",
    "symbols", "symnum", "Syntax", "sys.call", "sys.calls", "sys.frame", "sys.frames", "sys.function",
    "Sys.getenv", "Sys.getlocale", "Sys.info", "sys.load.image", "Sys.localeconv", "sys.nframe",
    "sys.on.exit", "sys.parent", "sys.parents", "Sys.putenv", "sys.save.image", "Sys.setlocale", "Sys.sleep",
    "sys.source", "sys.status", "Sys.time", "Sys.timezone", "system", "system.file", "system.time", "t",
    "table", "tabulate", "tan", "tanh", "tapply", "taskCallbackManager", "TDist", "tempfile", "termplot",
    "terms", "terms.formula", "terms.object", "terms.terms", "terrain.colors", "tetragamma", "text",
    "textConnection", "time", "Titanic", "title", "tolower", "ToothGrowth", "topo.colors", "toString",
    "toupper", "trace", "traceback", "transform", "trees", "Trig", "trigamma", "trunc", "trunc.POSIXt",
    "truncate", "try", "ts", "tsp", "Tukey", "TukeyHSD", "type.convert", "typeof", "UCBAdmissions", "unclass",
    "undebug", "Uniform", "union", "unique", "uniroot", "unix", "unix.time", "unlink", "unlist", "unname",
    "unsplit", "unstack", "untrace", "unz", "update", "update.formula", "update.packages",
    "update.packageStatus", "upgrade", "upper.tri", "url", "url.show", "USArrests", "UseMethod",
    "USJudgeRatings", "USPersonalExpenditure", "uspop", "VADeaths", "var", "variable.names", "vector",
    "version", "vi", "volcano", "warning", "warnings", "warpbreaks", "weekdays", "Weibull", "weighted.mean",
    "weighted.residuals", "weights", "weights.glm", "weights.lm", "which", "which.max", "which.min",
    "Wilcoxon", "win.graph", "win.metafile", "win.print", "win.version", "WinAnsi", "winDialog",
    "winDialogString", "window", "windows", "winMenuAdd", "winMenuAddItem", "winMenuDel", "winMenuDelItem",
    "with", "women", "write", "write.dcf", "write.ftable", "write.socket", "write.table", "writeBin",
    "writeChar", "writeLines", "X11", "x11", "xedit", "xemacs", "xfig", "xinch", "xor", "xpdrows.data.frame",
    "xtabs", "xy.coords", "xyinch", "xyz.coords", "yinch", "zapsmall", "zip.file.extract", "zip.unpack",
};
// Shared by the plain Python, minted Python and python environment records. Since entries are
// matched as prefixes, several can fit at one place: at "input" both "in" and "input" do, and at
// "assert" both "as" and "assert". The shorter one stands first in both cases, so code using the
// list must not take the first fit for the longest. Built-in functions and the name "self" are
// mixed with the statement words.
constexpr std::string_view kZDHighlightPythonKeywords[] = {
    "import", "from", "as", "and", "assert", "break", "class", "continue", "def", "del", "elif", "else",
    "except", "exec", "finally", "for", "global", "if", "in", "is", "lambda", "not", "or", "pass", "print",
    "raise", "return", "try", "while", "yield", "abs", "apply", "buffer", "callable", "chr", "cmp", "coerce",
    "compile", "complex", "copyright", "credits", "delattr", "dir", "divmod", "eval", "execfile", "exit",
    "filter", "float", "getattr", "globals", "hasattr", "hash", "hex", "id", "input", "int", "intern",
    "isinstance", "issubclass", "iter", "len", "license", "list", "locals", "long", "map", "max", "min",
    "oct", "open", "ord", "pow", "quit", "range", "raw_input", "reduce", "reload", "repr", "round", "setattr",
    "slice", "str", "tuple", "type", "unichr", "unicode", "vars", "xrange", "zip", "None", "self",
};
// Used by the code environment record alone. "infix" stands before "infixl" and "infixr" and is a
// prefix of both, so the first fit at "infixl" covers five of its six characters. The entry "_" is
// a full keyword here, and by the prefix rule it also fits the start of a name such as "_tmp".
constexpr std::string_view kZDHighlightHaskellKeywords[] = {
    "_", "as", "case", "of", "class", "data", "default", "deriving", "do", "forall", "foreign", "hiding",
    "if", "then", "else", "import", "infix", "infixl", "infixr", "instance", "let", "in", "mdo", "module",
    "newtype", "primitive", "proc", "qualified", "rec", "type", "where",
};
// Serves both the luacode and the luacode* record, so the two environments stay alike in keywords
// and differ only in their end marker and own mode.
constexpr std::string_view kZDHighlightLuaKeywords[] = {
    "function", "end", "return", "print",
};

// Each row has its own ownMode, which is the search key, so a second row for the same mode would
// never be found. Values are given by position: ownMode comes before returnMode, and since both
// are uint8_t, swapping them still compiles. The keyword arrays have to be defined above, because
// the rows hold views of them; the spans take their lengths from the arrays, so adding a keyword
// needs no count updated here. The chunk marker "@\n" includes the line break, so "@ " before a
// line end does not match it. In the Lua rows the block opener "--[[" begins with the line opener
// "--", so a scanner must test the block opener first or it would take a block comment for a line
// comment.
constexpr ZDHighlightLanguage kZDHighlightLanguageTable[] = {
    {kZDHighlightPythonKeywords, "", ZDHighlighterEnginePython, ZDHighlighterEngineLatex, "#", "", ""},
    {kZDHighlightRKeywords, "", ZDHighlighterEngineR, ZDHighlighterEngineR, "#", "", ""},
    {kZDHighlightRKeywords, "@\n", ZDHighlighterEngineRChunk, ZDHighlighterEngineLatex, "#", "", ""},
    {kZDHighlightPythonKeywords, "\\end{minted}", ZDHighlighterEngineMintedPython, ZDHighlighterEngineLatex, "#", "",
     ""},
    {kZDHighlightPythonKeywords, "\\end{python}", ZDHighlighterEnginePythonEnvironment, ZDHighlighterEngineLatex, "#",
     "", ""},
    {kZDHighlightRKeywords, "}", ZDHighlighterEngineInlineR, ZDHighlighterEngineLatex, "#", "", ""},
    {kZDHighlightLuaKeywords, "\\end{luacode}", ZDHighlighterEngineLuacode, ZDHighlighterEngineLatex, "--", "--[[",
     "]]--"},
    {kZDHighlightLuaKeywords, "\\end{luacode*}", ZDHighlighterEngineLuacodeStar, ZDHighlighterEngineLatex, "--",
     "--[[", "]]--"},
    {kZDHighlightHaskellKeywords, "\\end{code}", ZDHighlighterEngineHaskellCode, ZDHighlighterEngineLatex, "--", "{-",
     "-}"},
};

} // namespace

// The array converts to a span that carries its length, so a new entry reaches callers with no
// change here. No entries are copied, and the view stays valid for the whole run because the array
// has static storage.
std::span<ZDHighlightModeSwitch const> highlightModeSwitches() { return kZDHighlightModeSwitchTable; }

// Answers for plain modes only. A code-language mode such as ZDHighlighterEngineLuacode gets an
// empty view here although it does have an end marker, which is in its language record. The
// returned views refer to string literals, so they may be kept for as long as the caller likes.
std::string_view highlightEndMarkerForMode(uint8_t mode) {
  switch (mode) {
  // Here the marker includes the backslash: "\end{verbatim}" is 14 characters long, and those are
  // what must be found in the text. Changing an environment name means editing both this string
  // and the matching "begin{...}" switch text.
  case ZDHighlighterEngineVerbatim:
    return "\\end{verbatim}";
  // Differs from the case above only in the capital V. The two are kept as separate modes so that
  // \end{verbatim} inside a Verbatim block does not match its end marker, and the reverse.
  case ZDHighlighterEngineVerbatimCapital:
    return "\\end{Verbatim}";
  case ZDHighlighterEngineCommentEnvironment:
    return "\\end{comment}";
  case ZDHighlighterEngineLstlisting:
    return "\\end{lstlisting}";
  // Covers minted blocks that did not match the Python switch. Minted Python closes with the same
  // text but takes it from its language record, so a change to this marker has to be made there
  // too.
  case ZDHighlighterEngineMinted:
    return "\\end{minted}";
  case ZDHighlighterEngineKnitrout:
    return "\\end{knitrout}";
  // The opening bar belongs to the switch text "path|", so the mode starts after it and this is
  // the closing one: in \path|a/b| the mode begins at "a" and the marker is the second bar.
  case ZDHighlighterEnginePathArgument:
    return "|";
  // Three modes share the closing brace because their switch texts already include the opening
  // one. With \mintinline{python} the mode starts at "p" and "}" marks the end of the language
  // name. ZDHighlighterEngineRawArgument itself is entered from two switches, "Configure{" and
  // "regexp{".
  case ZDHighlighterEngineRawArgument:
  case ZDHighlighterEngineDetokenized:
  case ZDHighlighterEngineMintinlineLanguage:
    return "}";
  // Also reached by modes that a switch can enter, such as ZDHighlighterEngineInlineVerbatim and
  // ZDHighlighterEngineLstinline, which have no language record either. Their end has to be found
  // by some means other than these two lookups.
  default:
    // Callers should test for empty before searching: std::string_view::find with an empty view
    // succeeds at once at the start position, which would look like an end marker found on the
    // spot.
    return {};
  }
}

// Scans the nine rows from the top and compares ownMode, so the rows can stand in any order. A
// null result is the normal answer for LaTeX and for the plain verbatim modes, not an error, and
// must be checked before use.
ZDHighlightLanguage const* highlightLanguageForMode(uint8_t mode) {
  // Binding by reference is required, not just cheaper: the function returns the address of the
  // element, and the address of a by-value loop variable would dangle after the return.
  for (ZDHighlightLanguage const& language : kZDHighlightLanguageTable) {
    if (language.ownMode == mode) {
      // Points into the constant table, so the caller does not own it and must not free it. The
      // same mode gives the same address on each call.
      return &language;
    }
  }
  // Modes with an end marker but no keywords arrive here, for example ZDHighlighterEngineVerbatim,
  // whose marker comes from highlightEndMarkerForMode.
  return nullptr;
}

// Decides where a command ends when no letter follows the backslash: in "\$5" the "$" is in the
// set, so the command is "\$" and the 5 lies outside it. Letters are left out of the set because
// they start commands with longer names.
hxc::CharacterSet const& latexSingleCharacterCommandSet() {
  // A local static is built on the first call, so code that runs during another file's static
  // initialisation still gets a finished set; a namespace-scope object would give no such
  // guarantee. The literal holds 28 characters, of which the backslash and the double quote are
  // written with an escape.
  static hxc::CharacterSet const set(hxc::String("\\${}%[]()^_&#~*+-,:;\"'!.<=?|"));
  return set;
}

// Gives out the same array that the three Python records point to, so whatever is checked or shown
// through it is what those modes use.
std::span<std::string_view const> highlightPythonKeywords() { return kZDHighlightPythonKeywords; }
// By far the longest list, which makes returning a view rather than a container worthwhile; a
// linear search through it for each word is not cheap.
std::span<std::string_view const> highlightRKeywords() { return kZDHighlightRKeywords; }
// Holds keywords only; the Lua comment delimiters have to be read from the record of a Lua mode.
std::span<std::string_view const> highlightLuaKeywords() { return kZDHighlightLuaKeywords; }
// Entries come in table order, so a caller that needs them sorted or longest first must make its
// own copy.
std::span<std::string_view const> highlightHaskellKeywords() { return kZDHighlightHaskellKeywords; }

} // namespace zd

// Files that lie about themselves, through hxt-tex and through zendri-open --builtin (the
// application's core, whose engine runs in its own process: a crash there takes the user's
// window with it), and beside pdflatex where it has an answer. Each is generated here, small on
// disk (a sparse file, compressed streams), and each once took a program down or its memory:
//   - a PDF figure whose page tree is 50,000 levels deep (the PDF library's walk overflowed the
//     stack at ship-out; pdflatex crashes too);
//   - a 4 x 4 PNG followed by zeros to 2 GB (read whole, with copies: 6 GB);
//   - a PDF figure whose content inflates to 300 MB (replayed into an unbounded recording:
//     gigabytes and minutes; then drawn as a red crossed box with nothing said of it: now the
//     error at its line says why, where pdflatex draws it);
//   - a virtual font that sets its own character (the character left out without a word in the
//     transcript, exit code 0), and one whose font is nowhere (the same);
//   - a PNG of no size asked at a width (graphics' "Division by 0" before the image's error);
//   - a PDF figure whose media box is [0 0 0 0] (left out without a message);
//   - \immediate\openout1=. in nonstop interaction (the run went on to a PDF);
//   - a file that is no picture at all ("ImageSizeCache::implementSizeOfImage has nil dataRef."
//     on the error stream);
//   - a valid PNG of 10,000 x 10,000 pixels (decoded whole to be embedded: 5 s and a gigabyte,
//     where pdflatex copies its data in 0.2 s);
//   - a valid JPEG holding 400,000 APP1 markers (each kept while its header was read, in time
//     that grew with the square of their number: minutes).
// Every run ends by itself without a signal, takes the memory of an ordinary run (the peak of
// the program's process, as its parent reads it), reports what pdflatex reports with its exit
// code, and the application lists the issue at the line that caused it. Where the file is a
// sound picture, the run takes no more than twice pdflatex's memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/platform/coregraphics/PictureFixtures.h"

namespace zd::test {
namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kBadFilesOptimisedBuild = true;
#else
constexpr bool kBadFilesOptimisedBuild = false;
#endif

constexpr long kBadFilesMiB = 1024; // in the KiB getrusage counts
// What a run may take beyond an ordinary run's memory: 200 MB; under the sanitisers, whose
// allocator pads every block and keeps what is freed for a while, what qpdf parses of 50,000
// small objects alone takes half a gigabyte, so there the bound only tells a run that holds the
// file's length or a page's drawing (gigabytes) from one that does not. The bound is on what the
// bad file adds, never on the whole: an ordinary run's own memory is the machine's (the TeX tree
// installed, its libraries), and bench/core/peak-memory.sh sets it beside pdflatex's.
constexpr long kBadFilesExtraKiB = (kBadFilesOptimisedBuild ? 200 : 1024) * kBadFilesMiB;

std::filesystem::path badFilesProgram(char const* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

struct BadFileRun {
  int exitCode = -1; // -1 when the program ended by a signal
  int signal = 0;
  long peakKiB = 0;
  std::string out;
  std::string err;
};

// Runs the program in the folder as a child of this process, with its home there, its input
// from /dev/null and its output kept; ended by SIGALRM after `seconds`.
BadFileRun runBadFileChild(std::vector<std::string> const& arguments, std::string const& folder, unsigned seconds) {
  std::string const home = folder + "/.home";
  std::filesystem::create_directories(home);
  std::vector<std::string> environment = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                          "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  for (char const* kept : {"ZENDRI_TEST_DATA", "FONTCONFIG_FILE", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (char const* value = std::getenv(kept)) {
      environment.push_back(std::string(kept) + "=" + value);
    }
  }
  std::vector<char*> argv;
  for (std::string const& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string const& entry : environment) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  std::string const outPath = folder + "/.run.out";
  std::string const errPath = folder + "/.run.err";
  pid_t const child = ::fork();
  if (child == 0) {
    int const in = ::open("/dev/null", O_RDONLY);
    int const out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int const err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      std::_Exit(126);
    }
    ::alarm(seconds);
    ::execve(argv[0], argv.data(), envp.data());
    std::_Exit(127);
  }
  BadFileRun run;
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
    return run;
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakKiB = usage.ru_maxrss;
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

// ---- The files ----

std::string deflated(std::string const& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(text.data()),
                      uLong(text.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// `count` copies of the piece, deflated a block at a time (never held inflated).
std::string deflatedRepeats(std::string const& piece, uint64_t count) {
  std::string block;
  for (int i = 0; i < 4096; ++i) {
    block += piece;
  }
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  auto pump = [&](std::string const& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      (void)deflate(&z, flush);
      out.append(reinterpret_cast<char const*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (uint64_t done = 0; done < count; done += 4096) {
    pump(block, Z_NO_FLUSH);
  }
  pump(std::string(), Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A PDF whose objects (numbered from 1; `streams` maps an object to its deflated stream data,
// the object's text then being its dictionary's entries) are written as PDF 1.5 writes them
// compactly: the objects that are not streams packed into one deflated object stream, and a
// deflated cross-reference stream.
std::string packedPDF(std::vector<std::string> const& objects, std::vector<std::pair<size_t, std::string>> const& streams) {
  auto isStream = [&streams](size_t number) {
    for (auto const& [object, data] : streams) {
      if (object == number) {
        return true;
      }
    }
    return false;
  };
  std::string header;
  std::string body;
  std::vector<std::pair<int, uint64_t>> entries(objects.size() + 3, {0, 0}); // (type, field)
  size_t const objectStream = objects.size() + 1;
  size_t const crossReference = objects.size() + 2;
  size_t index = 0;
  for (size_t number = 1; number <= objects.size(); ++number) {
    if (!isStream(number)) {
      header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
      body += objects[number - 1] + "\n";
      entries[number] = {2, index++};
    }
  }
  std::string pdf = "%PDF-1.5\n";
  for (auto const& [number, data] : streams) {
    entries[number] = {1, pdf.size()};
    pdf += std::to_string(number) + " 0 obj\n<< " + objects[number - 1] + " /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  std::string const packed = deflated(header + body);
  entries[objectStream] = {1, pdf.size()};
  pdf += std::to_string(objectStream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(index) + " /First " +
         std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
         " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  entries[crossReference] = {1, pdf.size()};
  std::string table;
  for (size_t number = 0; number < entries.size(); ++number) {
    auto [type, field] = entries[number];
    uint64_t const second = type == 2 ? objectStream : field;
    uint64_t const third = type == 2 ? field : (number == 0 ? 65535 : 0);
    table.push_back(char(type));
    for (int shift = 24; shift >= 0; shift -= 8) {
      table.push_back(char((second >> shift) & 0xff));
    }
    table.push_back(char((third >> 8) & 0xff));
    table.push_back(char(third & 0xff));
  }
  std::string const packedTable = deflated(table);
  size_t const at = pdf.size();
  pdf += std::to_string(crossReference) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(entries.size()) +
         " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(packedTable.size()) + " >>\nstream\n" +
         packedTable + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

// A one-page figure of 100 x 100 points (or the media box given) whose content is given deflated.
std::string onePagePDF(std::string const& deflatedContent, std::string const& mediaBox = "[0 0 100 100]") {
  return packedPDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 4 0 R >>", ""},
                   {{4, deflatedContent}});
}

// One page under `depth` /Pages nodes, each the only kid of the one above.
std::string deepTreePDF(size_t depth) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (size_t level = 0; level < depth; ++level) {
    size_t const self = 2 + level;
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(self + 1) + " 0 R] /Count 1" +
                      (level > 0 ? " /Parent " + std::to_string(self - 1) + " 0 R" : "") + " >>");
  }
  size_t const page = depth + 2;
  objects.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R /MediaBox [0 0 100 100] /Contents " +
                    std::to_string(page + 1) + " 0 R >>");
  objects.push_back("");
  return packedPDF(objects, {{page + 1, deflated("0 0 1 rg 10 10 80 80 re f")}});
}

std::string pngChunk(char const* type, std::string const& data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk.push_back(char((data.size() >> shift) & 0xff));
  }
  std::string const typed = std::string(type, 4) + data;
  uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(typed.data()), uInt(typed.size()));
  chunk += typed;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk.push_back(char((crc >> shift) & 0xff));
  }
  return chunk;
}

// A 4 x 4 red RGB PNG.
std::string smallPNG() {
  std::string rows;
  for (int row = 0; row < 4; ++row) {
    rows += std::string(1, '\0') + std::string("\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00", 12);
  }
  std::string const header("\0\0\0\x04\0\0\0\x04\x08\x02\0\0\0", 13);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", deflated(rows)) +
         pngChunk("IEND", "");
}

// A virtual font of one character, A, that sets character A of its own font 0, the font named:
// itself, or another.
std::string selfCallingVirtualFont(std::string const& name) {
  auto word = [](uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  std::string vf = std::string("\xf7\xca\x00", 3) + word(0) + word(10u << 20);
  vf += std::string("\xf3\x00", 2) + word(0) + word(1u << 20) + word(10u << 20) + char(0) + char(name.size()) + name;
  vf += std::string("\x01\x41\x00\x00\x00\x41", 6); // short_char: length 1, code 65, width; set_char_65
  vf += std::string(4, '\xf8');
  return vf;
}

std::string figureDocument(std::string const& figure) {
  return "\\documentclass{article}\n\\usepackage{graphicx}\\begin{document}X\\includegraphics{" + figure +
         "} Y\n\\end{document}\n";
}

void writeBytes(std::string const& path, std::string const& bytes) { writeFile(path, bytes); }

// ---- The cases ----

struct BadFileCase {
  char const* name;
  // Writes the files into the folder (main.tex among them); false when the machine lacks what
  // the case needs.
  std::function<bool(std::string const& folder)> write;
  int exitCode;          // ours and pdflatex's (where pdflatex is asked)
  char const* logged;    // in our transcript (and pdflatex's when `peerToo`); "" for nothing
  bool peerToo;          // pdflatex writes the same line
  char const* peerLine;  // what pdflatex writes instead (nullptr: pdflatex is not asked)
  char const* issue;     // the application's issue line; "" for none
  char const* unlogged = nullptr; // a line that must not be in our transcript, nor an issue
  bool peerMemory = false; // takes no more than twice pdflatex's memory (in an optimised build)
};

std::string badFileText(char const* text) { return text == nullptr ? std::string() : std::string(text); }

// Made once for the cases that need the time to deflate it.
std::string const& busyFigure() {
  static std::string const figure = onePagePDF(deflatedRepeats("0 0 1 rg 10 10 80 80 re f\n", 12u << 20));
  return figure;
}

std::string const& deepFigure() {
  static std::string const figure = deepTreePDF(50000);
  return figure;
}

std::string const& largeFigure() {
  static std::string const figure = [] {
    std::vector<uint8_t> const png = hxt::coregraphics::test::makeUniformPNG(10000, 10000, 200, 120, 40);
    return std::string(png.begin(), png.end());
  }();
  return figure;
}

std::string const& markedFigure() {
  static std::string const figure = [] {
    hxt::coregraphics::test::JPEGLayout layout{"many"};
    layout.otherMarkers = 400000;
    std::vector<uint8_t> const jpeg = hxt::coregraphics::test::makePictureJPEG(layout, 32, 24);
    return std::string(jpeg.begin(), jpeg.end());
  }();
  return figure;
}

std::vector<BadFileCase> const& badFileCases() {
  static std::vector<BadFileCase> const cases = {
      {"page_tree_50000_deep",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.pdf", deepFigure());
         writeFile(folder + "/main.tex", figureDocument("fig.pdf"));
         return true;
       },
       1, "! This PDF's page tree is too deep or loops; the figure is left out.", false, nullptr,
       "main.tex:2: error: This PDF's page tree is too deep or loops; the figure is left out."},
      {"png_followed_by_2_gb_of_zeros",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.png", smallPNG());
         std::filesystem::resize_file(folder + "/fig.png", uint64_t(2) << 30); // sparse: nothing written
         writeFile(folder + "/main.tex", figureDocument("fig.png"));
         return true;
       },
       0, "", false, "", ""},
      {"content_inflating_to_300_mb",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.pdf", busyFigure());
         writeFile(folder + "/main.tex", figureDocument("fig.pdf"));
         return true;
       },
       1, "! Cannot draw image `fig.pdf': the content of its page 1 is longer than 32 MB", false, nullptr,
       "main.tex:2: error: Cannot draw image `fig.pdf': the content of its page 1 is longer than 32 MB"},
      {"virtual_font_calling_itself",
       [](std::string const& folder) {
         std::string const metrics = hxc::test::commandLine("kpsewhich cmr10.tfm 2>/dev/null");
         if (metrics.empty()) {
           return false;
         }
         std::filesystem::copy_file(metrics, folder + "/evil.tfm");
         writeBytes(folder + "/evil.vf", selfCallingVirtualFont("evil"));
         writeFile(folder + "/main.tex",
                   "\\documentclass{article}\n\\begin{document}\n\\font\\evil=evil X\\evil A\n\\end{document}\n");
         return true;
       },
       1, "! TeX capacity exceeded, sorry [max level recursion of virtual fonts=10].", true, nullptr,
       "error: TeX capacity exceeded, sorry [max level recursion of virtual fonts=10]."},
      // A virtual font whose font 0 is nowhere: pdftex's error when the character is set, once
      // for the font, and the character missing each time. It was left out without a word.
      {"virtual_font_naming_a_missing_font",
       [](std::string const& folder) {
         std::string const metrics = hxc::test::commandLine("kpsewhich cmr10.tfm 2>/dev/null");
         if (metrics.empty()) {
           return false;
         }
         std::filesystem::copy_file(metrics, folder + "/lost.tfm");
         writeBytes(folder + "/lost.vf", selfCallingVirtualFont("nosuchfontxyz"));
         writeFile(folder + "/main.tex", "\\documentclass{article}\n\\begin{document}\n\\font\\lost=lost X\\lost AA\n"
                                         "\\tracinglostchars=1 \\lost A\n\\end{document}\n");
         return true;
       },
       1, "! Font \\csname\\endcsname=nosuchfontxyz at 10.0pt not loadable: Metric (TFM) file not found.", false,
       "! Font \\csname\\endcsname=nosuchfontxyz at 10.0pt not loadable: Metric (TFM) fil",
       "error: Font \\csname\\endcsname=nosuchfontxyz at 10.0pt not loadable: Metric (TFM) file not found."},
      // A PNG whose header gives it no size, asked at a width: the engine's error for the image,
      // and no "Division by 0" of graphics before it (the size the engine could not measure is
      // taken as one point).
      {"png_of_no_size_at_a_width",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.png", std::string("\x89PNG\r\n\x1a\n", 8) +
                                             pngChunk("IHDR", std::string("\0\0\0\0\0\0\0\0\x08\x02\0\0\0", 13)) +
                                             pngChunk("IEND", ""));
         writeFile(folder + "/main.tex", "\\documentclass{article}\n\\usepackage{graphicx}\\begin{document}X"
                                         "\\includegraphics[width=3cm]{fig.png} Y\n\\end{document}\n");
         return true;
       },
       1, "! Cannot use image `fig.png': cannot decode PNG: unacceptable image size 0 x 0.", false, nullptr,
       "main.tex:2: error: Cannot use image `fig.png'", "Division by 0"},
      {"media_box_0_0_0_0",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.pdf", onePagePDF(deflated("0 0 1 rg 10 10 80 80 re f"), "[0 0 0 0]"));
         writeFile(folder + "/main.tex", figureDocument("fig.pdf"));
         return true;
       },
       1, "! Cannot use image `fig.pdf': invalid image dimensions", false, "! pdfTeX error (ext1): invalid image dimensions.",
       "main.tex:2: error: Cannot use image `fig.pdf': invalid image dimensions"},
      {"openout_of_dot_in_nonstop_mode",
       [](std::string const& folder) {
         writeFile(folder + "/main.tex", "\\documentclass{article}\n\\begin{document}\n"
                                         "\\immediate\\openout1=. \\immediate\\write1{first}\nStill.\n\\end{document}\n");
         return true;
       },
       1, "*** (job aborted, file error in nonstop mode)", true, nullptr, "main.tex:3: error: I can't write on file `.'."},
      {"no_picture_at_all",
       [](std::string const& folder) {
         writeFile(folder + "/fig.png", "this is not a picture at all\n");
         writeFile(folder + "/main.tex", figureDocument("fig.png"));
         return true;
       },
       1, "! Cannot use image `fig.png': ", false, "", "main.tex:2: error: Cannot use image `fig.png': "},
      {"png_of_10000_by_10000_pixels",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.png", largeFigure());
         writeFile(folder + "/main.tex", figureDocument("fig.png"));
         return true;
       },
       0, "", false, "", "", nullptr, true},
      {"jpeg_with_400000_app1_markers",
       [](std::string const& folder) {
         writeBytes(folder + "/fig.jpg", markedFigure());
         writeFile(folder + "/main.tex", figureDocument("fig.jpg"));
         return true;
       },
       0, "", false, "", "", nullptr, true},
  };
  return cases;
}

class BadFigureFiles : public ::testing::TestWithParam<size_t> {};

// The memory of an ordinary run of the program in this build (the sanitisers' runtimes take
// much more than the plain build), from a document of one word.
long badFilesBaselineKiB(std::vector<std::string> arguments, ScratchFolder const& scratch, char const* name) {
  std::string const folder = scratch.path(std::string("baseline-") + name);
  writeFile(folder + "/main.tex", "\\documentclass{article}\n\\begin{document}\nWord.\n\\end{document}\n");
  arguments.push_back("main.tex");
  BadFileRun const run = runBadFileChild(arguments, folder, 240);
  EXPECT_EQ(run.exitCode, 0) << name << run.out << run.err;
  return run.peakKiB;
}

TEST_P(BadFigureFiles, NeverTakeTheProgramDownOrItsMemory) {
  BadFileCase const& c = badFileCases()[GetParam()];
  ScratchFolder scratch;
  std::string const tool = badFilesProgram("hxt-tex").string();
  std::string const format = (badFilesProgram("resources") / "formats" / "latex.dgst").string();
  std::vector<std::string> const toolRun = {tool, "--interaction", "nonstopmode", "--fmt", format};
  std::vector<std::string> const appRun = {badFilesProgram("zendri-open").string(), "--builtin"};
  for (std::string const stage : {"tool", "app", "peer"}) {
    std::filesystem::create_directories(scratch.path(stage));
    if (!c.write(scratch.path(stage))) {
      GTEST_SKIP() << "needs cmr10.tfm (texlive-base)";
    }
  }

  // hxt-tex.
  long const toolBaseline = badFilesBaselineKiB(toolRun, scratch, "tool");
  std::vector<std::string> arguments = toolRun;
  arguments.push_back("main.tex");
  BadFileRun const ours = runBadFileChild(arguments, scratch.path("tool"), 240);
  EXPECT_EQ(ours.signal, 0) << ours.err;
  EXPECT_EQ(ours.exitCode, c.exitCode) << ours.out << ours.err;
  std::string const log = readFile(scratch.path("tool/main.log"));
  if (*c.logged != '\0') {
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  if (c.unlogged != nullptr) {
    EXPECT_EQ(log.find(c.unlogged), std::string::npos) << log;
  }
  EXPECT_EQ(ours.err.find("nil dataRef"), std::string::npos) << ours.err;
  EXPECT_LT(ours.peakKiB - toolBaseline, kBadFilesExtraKiB) << ours.peakKiB << " KiB, baseline " << toolBaseline;

  // The application's core.
  long const appBaseline = badFilesBaselineKiB(appRun, scratch, "app");
  arguments = appRun;
  arguments.push_back("main.tex");
  BadFileRun const app = runBadFileChild(arguments, scratch.path("app"), 240);
  EXPECT_EQ(app.signal, 0) << app.err;
  EXPECT_EQ(app.exitCode, c.exitCode) << app.out << app.err;
  if (c.exitCode == 0) {
    EXPECT_NE(app.out.find("PDF: "), std::string::npos) << app.out;
  }
  if (c.unlogged != nullptr) {
    EXPECT_EQ(app.out.find(c.unlogged), std::string::npos) << app.out;
  }
  if (*c.issue != '\0') {
    EXPECT_NE(app.out.find(c.issue), std::string::npos) << app.out;
  } else {
    EXPECT_EQ(app.out.find(": error: "), std::string::npos) << app.out;
  }
  EXPECT_EQ(app.err.find("nil dataRef"), std::string::npos) << app.err;
  EXPECT_LT(app.peakKiB - appBaseline, kBadFilesExtraKiB) << app.peakKiB << " KiB, baseline " << appBaseline;

  // pdflatex, where it has an answer (it crashes on the deep page tree).
  std::string const peerLine = c.peerToo ? badFileText(c.logged) : badFileText(c.peerLine);
  if ((c.peerToo || c.peerLine != nullptr) && !hxc::test::commandLine("command -v pdflatex").empty()) {
    BadFileRun const peer =
        runBadFileChild({hxc::test::commandLine("command -v pdflatex"), "-interaction=nonstopmode", "main.tex"},
                        scratch.path("peer"), 240);
    EXPECT_EQ(peer.exitCode, c.exitCode) << peer.out;
    if (!peerLine.empty()) {
      EXPECT_NE(readFile(scratch.path("peer/main.log")).find(peerLine), std::string::npos);
    }
    if (c.peerMemory && kBadFilesOptimisedBuild) {
      EXPECT_LT(ours.peakKiB, 2 * peer.peakKiB) << ours.peakKiB << " KiB, pdflatex " << peer.peakKiB << " KiB";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFigureFiles, ::testing::Range(size_t(0), badFileCases().size()),
                         [](::testing::TestParamInfo<size_t> const& info) {
                           return std::string(badFileCases()[info.param].name);
                         });

} // namespace
} // namespace zd::test

// hxt::ZendriBibTeX: the final listing of a traced run and the usage figures of a run with
// statistics.
#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

// Prints a readable dump of the run's state when traceFlag is set and usage totals when statsFlag
// is set; the two parts are independent. The dump goes from databases and style to entries, style
// functions and the string pool, and prints a placeholder word where a list is empty or not yet
// filled. How much it shows for an entry depends on readPerformed and readCompleted.
void ZendriBibTeX::trace_pr_fn_class(int32_t loc) { print_fn_class(loc); }

void ZendriBibTeX::trace_and_stat_printing() {
  if (_s.traceFlag) {
    if (_s.numBibFiles == 1) {
      print_ln("The 1 database file is");
    } else {
      print("The ");
      print_int(_s.numBibFiles);
      print_ln(" database files are");
    }
    if (_s.numBibFiles == 0) {
      print_ln("   undefined");
    } else {
      // The shared bibPtr is the loop counter because print_bib_name takes no argument; the loop
      // leaves it equal to numBibFiles.
      for (_s.bibPtr = 0; _s.bibPtr < _s.numBibFiles; ++_s.bibPtr) {
        print("   ");
        print_bib_name();
      }
    }
    print("The style file is ");
    if (_s.bstStr == 0) {
      print_ln("undefined");
    } else {
      print_bst_name();
    }
    // Both figures share one line, and each branch of the next test ends it, even when neither
    // figure is printed.
    if (_s.allEntries) {
      print("all_marker=");
      print_int(_s.allMarker);
      print(", ");
    }
    if (_s.readPerformed) {
      print("old_num_cites=");
      print_int(_s.oldNumCites);
      print_newline();
    } else {
      print_newline();
    }
    print("The ");
    print_int(_s.numCites);
    print_ln(_s.numCites == 1 ? " entry:" : " entries:");
    if (_s.numCites == 0) {
      print_ln("   undefined");
    } else {
      for (int32_t k = 0; k < _s.numCites; ++k) {
        // Once reading is completed, citeInfo gives the entry for each position in the list;
        // before that, position and entry are the same. Setting citePtr also selects the entry for
        // cur_cite_str and the lookups below.
        _s.citePtr = _s.readCompleted ? _s.citeInfo[k] : k;
        print_a_pool_str(cur_cite_str());
        // Before a read has been performed only the cite key is listed.
        if (!_s.readPerformed) {
          print_newline();
          continue;
        }
        print(", entry-type ");
        int32_t const type = _s.typeList[_s.citePtr];
        if (type == kUndefined) {
          print("unknown");
        } else if (type == 0) {
          print("--- no type found");
        } else {
          print_a_pool_str(_s.hashText[type]);
        }
        print_ln(", has entry strings");
        if (_s.numEntStrs == 0) {
          print_ln("    undefined");
        } else if (!_s.readCompleted) {
          print_ln("    uninitialized");
        } else {
          for (int32_t v = 0; v < _s.numEntStrs; ++v) {
            // Entry strings lie in one flat array, grouped by entry: with 3 strings per entry,
            // string 1 of entry 2 is slot 2 * 3 + 1 = 7. The integers and fields below are indexed
            // the same way.
            uint8_t const* slot = _s.entryStr(static_cast<int64_t>(_s.citePtr) * _s.numEntStrs + v);
            print("    \"");
            // A string that fills its slot may have no end marker, so the size limit must be
            // tested before the character is read.
            for (int32_t c = 0; c < kEntStrSize && slot[c] != kEndOfString; ++c) {
              print_char(slot[c]);
            }
            print_ln("\"");
          }
        }
        print("  has entry integers");
        if (_s.numEntInts == 0) {
          print(" undefined");
        } else if (!_s.readCompleted) {
          print(" uninitialized");
        } else {
          for (int32_t v = 0; v < _s.numEntInts; ++v) {
            print(" ");
            print_int(_s.entryInts[_s.citePtr * _s.numEntInts + v]);
          }
        }
        print_newline();
        print_ln("  and has fields");
        bool any = false;
        if (_s.readPerformed) {
          for (int32_t f = 0; f < _s.numFields; ++f) {
            int32_t const value = _s.fieldInfo[_s.citePtr * _s.numFields + f];
            // A zero marks a field with no value and is passed over; "missing" appears only when
            // the entry has no field value.
            if (value != 0) {
              print("    \"");
              print_a_pool_str(value);
              print_ln("\"");
              any = true;
            }
          }
        }
        if (!any) {
          print_ln("    missing");
        }
      }
    }
    print_ln("The wiz-defined functions are");
    if (_s.wizDefPtr == 0) {
      print_ln("   nonexistent");
    } else {
      for (int32_t k = 0; k < _s.wizDefPtr; ++k) {
        int32_t const item = _s.wizFunctions[k];
        print_int(k);
        if (item == kEndOfDef) {
          print_ln("--end-of-def--");
        } else if (item == kQuoteNext) {
          // No line end is printed here, so the item being quoted follows on the same line.
          print("  quote_next_function    ");
        } else {
          print("  `");
          print_a_pool_str(_s.hashText[item]);
          print_ln("'");
        }
      }
    }
    print_ln("The string pool is");
    for (int32_t s = 1; s < _s.strPtr; ++s) {
      print_int(s);
      print_int(_s.strStart[s]);
      print(" \"");
      print_a_pool_str(s);
      print_ln("\"");
    }
  }
  if (_s.statsFlag) {
    print("You've used ");
    print_int(_s.numCites);
    print_ln(_s.numCites == 1 ? " entry," : " entries,");
    print("            ");
    print_int(_s.wizDefPtr);
    print_ln(" wiz_defined-function locations,");
    print("            ");
    print_int(_s.strPtr);
    print(" strings with ");
    // The start of the next string to be made is also the end of the last one, which makes it the
    // number of characters in use.
    print_int(_s.strStart[_s.strPtr]);
    print_ln(" characters,");
    // The total is printed ahead of the single counts, so the counts are summed in a pass of their
    // own.
    int64_t total = 0;
    for (int32_t k = 0; k < kBuiltInCount; ++k) {
      total += _s.executionCount[k];
    }
    print("and the built_in function-call counts, ");
    print_int(total);
    print_ln(" in all, are:");
    for (int32_t k = 0; k < kBuiltInCount; ++k) {
      print(builtInName(k));
      print(" -- ");
      print_int(_s.executionCount[k]);
      print_newline();
    }
  }
}

} // namespace hxt

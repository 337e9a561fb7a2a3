// Seams between the error procedures and topics whose procedures are written later (state
// display, input, token and node display, command names, file names, the run lifecycle). Each
// body here is the least that keeps errors and fatal exits working until the real procedure
// exists; the owner of that procedure then makes the seam call it (or replaces the seam's calls
// in the error sources) and this file shrinks to nothing.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"

namespace hxt {

// show_context: the input levels after an error message. Until then an error shows no context.
void HXTexCore::errorSeamShowContext() {}

// open_log_file: opened by the file-name procedures. Until then output before the log is open
// stays lost, as it is for a run whose log cannot be opened.
void HXTexCore::errorSeamOpenLogFile() {}

// close_files_and_terminate: the end-of-run procedure of the run lifecycle.
void HXTexCore::errorSeamCloseFilesAndTerminate() {}

// end_file_reading: ends the terminal levels that clear_for_error_prompt drops.
void HXTexCore::errorSeamEndFileReading() {}

// back_input: the token reader.
void HXTexCore::errorSeamBackInput() {}

// The token and node display, the node allocator and the command names exist: these seams
// only forward until their callers call the procedures directly.
void HXTexCore::errorSeamTokenShow(int32_t p) { token_show(p); }
void HXTexCore::errorSeamShowTokenList(int32_t p, int32_t q, int32_t l) { show_token_list(p, q, l); }
void HXTexCore::errorSeamShowBox(int32_t p) { show_box(p); }
void HXTexCore::errorSeamFlushNodeList(int32_t p) { flush_node_list(p); }
void HXTexCore::errorSeamPrintCmdChr(int32_t cmd, int32_t chr) { print_cmd_chr(cmd, chr); }
void HXTexCore::errorSeamPrintMode(int32_t m) { print_mode(m); }

} // namespace hxt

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

// token_show / show_token_list / show_box: the token and node display.
void HXTexCore::errorSeamTokenShow(int32_t) {}
void HXTexCore::errorSeamShowTokenList(int32_t, int32_t, int32_t) {}
void HXTexCore::errorSeamShowBox(int32_t) {}

// flush_node_list: the node allocator.
void HXTexCore::errorSeamFlushNodeList(int32_t) {}

// print_cmd_chr / print_mode: the command names.
void HXTexCore::errorSeamPrintCmdChr(int32_t, int32_t) {}
void HXTexCore::errorSeamPrintMode(int32_t) {}

} // namespace hxt

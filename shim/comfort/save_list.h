#pragma once
// The save list's times without an AM/PM marker: at start-up, after both time-format sites
// of the game's code were proved to be the supported build's, their flags byte 0x0A
// becomes 0x0E (no seconds, no marker, 24-hour clock). A failure part-way is rolled back.
struct r3_log_stream;

// 1 when both sites were changed.
int save_list_init(r3_log_stream* log);

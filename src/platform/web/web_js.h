#pragma once
// The functions of shell/skarnel_lib.js, as C sees them.
extern "C" {
void skarnel_setup();
// Fills 14 ints (pointer positions in 1/16 pixel); returns typed text to free, or null.
char* skarnel_input_frame(int* out);
void skarnel_text_input(int on);
void skarnel_canvas_size(int* out);
int skarnel_art_request(const char* svg, int w, int h);
int skarnel_art_state(int handle);
// Copies a made picture's RGBA pixels (not premultiplied) to `out`; 0 when gone.
int skarnel_art_pixels(int handle, void* out);
void skarnel_art_forget(int handle);
void skarnel_text_measure(const char* text, int px, int bold, int wrap, int* out);
unsigned skarnel_text_texture(const char* text, int px, int bold, int wrap, int align, int* out);
// Has the data file saved to IndexedDB (under its lock, with other tabs' changes).
void skarnel_fs_save(const char* path);
// A claim on a task for this tab alone: 1 claimed, 0 held elsewhere, -1 no
// storage to share it through. skarnel_release lets go of a claim.
int skarnel_claim(const char* task);
void skarnel_release(const char* task);
void skarnel_open_url(const char* url);
// 0 the browser's language, 1 the query, 2 the page's origin, 3 the user agent.
char* skarnel_string(int which);
int skarnel_touch_device();
void skarnel_mark_scene(const char* name);
void skarnel_mark_frame();
void skarnel_mark_turn_card(int up);
void skarnel_console(const char* line, int error);
void skarnel_capture(const char* path, int token);
int skarnel_share(const char* path, const char* type, const char* subject);
}

#pragma once
// The type-description reader top.so: reads symbol.top (the format is in
// docs/definitions.md) and answers questions about its types through plain
// handles. msgdesc links it directly; nothing else needs it.
//
// Handles (top_handle) come from top_extract_type_by_name, top_get_field_type,
// top_get_typedef_type and top_get_array_type; each is the caller's and is
// given back with top_free_elem. Fields (top_field) and texts point into the
// open description and stay valid until top_close_api. One description is
// open at a time; queries may run on several threads, open and close may not
// run while anything else does.
#include <cstdint>

extern "C" {

typedef struct top_elem* top_handle;
typedef const struct top_field_elem* top_field;

// Trace file for the reader's own messages (parse errors); 0 = opened.
int top_open_trace_file(const char* path);
void top_close_trace_file(void);
// Reads the whole description; `options` is ignored (may be null or empty).
// 0 = open; otherwise nothing is open and top_last_error tells why.
int top_open(const char* path, const char* options);
void top_close_api(void);
// Why the last top_open failed ("<file>:<line>:<column>: <what>"), or "".
const char* top_last_error(void);

// Null when the name is unknown or nothing is open.
top_handle top_extract_type_by_name(const char* name);
// 'A' array, 'B' basic, 'E' enumeration, 'S' structure, 'U' union, 'T' typedef.
char top_CATEGORY(top_handle type);
// Basic types: 'F' float, 'P' pointer, 'S' signed, 'U' unsigned; else 0.
char top_SUBTYPE(top_handle type);
uint32_t top_BITSIZE(top_handle type);
top_field top_FIELD(top_handle structure);
top_field top_F_SUIVANT(top_field field);
const char* top_F_NAME(top_field field);
uint32_t top_F_BITPOS(top_field field);
top_handle top_get_field_type(top_field field, top_handle structure);
top_handle top_get_typedef_type(top_handle type);
top_handle top_get_array_type(top_handle type);
uint32_t top_A_NBELEM(top_handle type);
const char* top_ID(top_handle type);
void top_free_elem(top_handle type);
// Handles handed out and not yet freed (for leak checks).
int32_t top_live_handle_count(void);

}  // extern "C"

// Revision headers of the station framework and of the application, as the
// control-variable screen shows them (VELKOS REV, APPL REV).
#pragma once

// The framework's revision-control header: "$Header: <file> <revision> ... $".
const char* velkos_backfile_header();
// The application's revision header; its revision is the application version text.
const char* appl_backfile_header();

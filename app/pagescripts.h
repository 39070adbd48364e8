// The two scripts the program hands to the web engine. Tests run these same constants in a real
// engine against a stand-in server.
#pragma once

// Appended to every main-frame document once it has been parsed: hides the file names under photo
// and video tiles of the server's gallery, and the label inside a video's placeholder.
extern const char* const styleScript;

// Run in the page by the session probe with one argument, `api`, the base of the server's API;
// answers null, or {signedIn: true, version: <available server update or "">}.
extern const char* const probeScript;

// WebKit classes register themselves from their own files.

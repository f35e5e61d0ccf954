# Motion-JPEG stream client, multipart reader, JPEG codec wrapper, recording and retention.

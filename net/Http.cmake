# HTTP client module (request building, response heads, bodies, Basic and Digest authentication).

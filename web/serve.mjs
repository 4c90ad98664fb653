// Serves the built site on this machine only (127.0.0.1) with the headers a deployment of the page
// should send: its security policy as a header (a <meta> policy would not cover the workers),
// no sniffing, no referrer, a window and resources of its own origin, and each file precompressed
// (brotli or gzip, as the browser takes them) with a validator, so that a browser or the service
// worker asks again cheaply.
//   node web/serve.mjs SITE [PORT]      (PORT 0: any free port; the address is printed)
// The page's test and benchmark import serveSite, which also counts the bytes it sent.
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// Everything the page loads is its own: scripts (and the library, compiled from the page's own
// WebAssembly file), styles, pictures (the user's as blobs of the page), workers and requests.
export const kSecurityPolicy = [
  "default-src 'none'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self'",
  "img-src 'self' blob:",
  "connect-src 'self' blob:",
  "worker-src 'self'",
  "manifest-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');

export const kHeaders = {
  'Content-Security-Policy': kSecurityPolicy,
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Permissions-Policy': 'camera=(), microphone=(), geolocation=(), payment=(), usb=()',
  'X-Frame-Options': 'DENY',
  // Always asked again (the answer is 304 when nothing changed): the service worker keeps the
  // copies the page runs from.
  'Cache-Control': 'no-cache',
};

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// The encodings a request accepts, best first, of those the site has copies in.
function encodings(request) {
  const accepted = String(request.headers['accept-encoding'] ?? '').split(',')
    .map((part) => part.trim().split(';')[0].toLowerCase());
  return [['br', '.br'], ['gzip', '.gz']].filter(([name]) => accepted.includes(name));
}

async function readOrNull(path) {
  try {
    return await readFile(path);
  } catch {
    return null;
  }
}

// Serves `site` on 127.0.0.1 at `port` (0: a free one): {origin, sentBytes(), close()}.
// sentBytes() counts every byte written to the connections so far, headers included.
export async function serveSite(site, { port = 0 } = {}) {
  const root = resolve(site);
  const sockets = new Set();
  let closedBytes = 0;
  const server = createServer(async (request, response) => {
    const respond = (status, headers = {}, body = null) => {
      response.writeHead(status, { ...kHeaders, ...headers });
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return respond(405, { Allow: 'GET, HEAD' });
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return respond(400);
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep) || /\.(br|gz)$/.test(file)) return respond(404);
    const type = kTypes[extname(file)] ?? 'application/octet-stream';
    let body = null, encoding = null;
    for (const [name, suffix] of encodings(request)) {
      body = await readOrNull(file + suffix);
      if (body) { encoding = name; break; }
    }
    body ??= await readOrNull(file);
    if (!body) return respond(404, { 'Content-Type': 'text/plain; charset=utf-8' }, 'Not found\n');
    const tag = `"${createHash('sha256').update(body).digest('base64url').slice(0, 22)}${encoding ? `-${encoding}` : ''}"`;
    const headers = { 'Content-Type': type, ETag: tag, Vary: 'Accept-Encoding' };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (request.headers['if-none-match'] === tag) return respond(304, headers);
    headers['Content-Length'] = body.length;
    respond(200, headers, body);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => { closedBytes += socket.bytesWritten; sockets.delete(socket); });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    sentBytes: () => closedBytes + [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0),
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [site, port = '8080'] = process.argv.slice(2);
  if (!site) {
    process.stderr.write('usage: node web/serve.mjs SITE [PORT]\n');
    process.exit(2);
  }
  const { origin } = await serveSite(site, { port: Number(port) });
  process.stdout.write(`Serving ${site} on ${origin}/ (Ctrl+C stops).\n`);
}

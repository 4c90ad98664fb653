// The page's service worker: keeps every file the page needs (the list and the version are
// written in when the site is built, web/build.mjs), so that after the first visit the page opens
// and exports with no network. A new build is a new version: its cache replaces the old one.
// Nothing else is ever stored: the user's pictures never pass through here (the page reads them
// as files and blobs of its own).
'use strict';
const kVersion = 'VERSION';
const kFiles = ['FILES'];
const kCache = `slabling-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('slabling-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page itself under any of its addresses ("./", "index.html", with a query).
  const key = request.mode === 'navigate' ? './' : request;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(key, { ignoreSearch: true }))
    .then((kept) => kept ?? fetch(request)));
});

// The page asks which version serves it (its test compares it with the site's).
self.addEventListener('message', (event) => {
  if (event.data === 'version') event.source?.postMessage({ version: kVersion });
});

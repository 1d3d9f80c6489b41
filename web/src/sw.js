// The site's service worker: every file of the site kept at install, so that
// the playground works offline once visited. Files come from the cache first;
// a new build (another list, another cache) replaces the old cache. The build
// puts the list and its version in place of the two names below.
const VERSION = self.SITE_VERSION ?? 'dev';
const FILES = self.SITE_FILES ?? [];
const CACHE = `rulepaint-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((key) => key.startsWith('rulepaint-') && key !== CACHE).map((key) => caches.delete(key))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's address may carry a query; the page is the same.
  event.respondWith(caches.match(request, { ignoreSearch: request.mode === 'navigate' }).then((kept) => kept ?? fetch(request)));
});

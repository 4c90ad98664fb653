// Runs before the page's modules: a copy of the page opened as a file (file://) cannot load
// them, nor its library or its service worker, so the page says what to do instead.
'use strict';
if (location.protocol === 'file:') document.documentElement.classList.add('from-file');

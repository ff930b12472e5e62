// The IP filter page in a real browser against the real program: a reject range added with
// the page's tools refuses its client only after Okay, and the lists go to a profile and come
// back from it.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  DESKTOP, PHONE, echoThrough, launchBrowser, loggedInPage, pfoId, press, programWithOnePFO,
  screenshot,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Whether "ping" came back from the PFO on `port` for a client at `source`.
async function relayedFrom(source, port) {
  return (await echoThrough(port, source)) === 'ping';
}

async function rejectRanges(page) {
  return page.locator('#IPRejectList option').allInnerTexts();
}

describe('IP filter page', () => {
  const fixture = programWithOnePFO({ enabled: true });

  test('a reject range refuses its client after Okay and survives a profile', async () => {
    const page = await loggedInPage(browser);
    page.on('dialog', (dialog) => dialog.accept());
    const id = await pfoId(page, fixture.program.url, fixture.localPort);
    assert.ok(await relayedFrom('127.0.0.2', fixture.localPort), 'relayed before any filter');

    await page.goto(`${fixture.program.url}/PFOIPFilters/?PFOID=${id}`);
    await page.locator('#EnableIPFiltering').check();
    await page.locator('#RejectFrom').fill('127.0.0.2');
    await page.locator('#RejectTo').fill('127.0.0.2');
    await press(page, 'RejectAdd');
    assert.deepEqual(await rejectRanges(page), ['127.0.0.2 - 127.0.0.2']);
    assert.ok(await relayedFrom('127.0.0.2', fixture.localPort), 'a tool applied the lists');

    await press(page, 'SaveFilterProfile');
    await page.locator('#FilterProfileFilename').fill('');
    await press(page, 'SaveProfile');
    await page.locator('#FilterStatusLine', { hasText: '+++ The operation completed' }).waitFor();
    await press(page, 'ClearAllFields');
    assert.deepEqual(await rejectRanges(page), []);

    await press(page, 'LoadFilterProfile');
    const saved = page.locator('#FilterProfileList option');
    assert.equal(await saved.count(), 1);
    assert.match(await saved.innerText(), /^\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.\d{3}\.QMFP$/);
    await page.locator('#FilterProfileList').selectOption({ index: 0 });
    // The page's script copies the chosen file into the name field.
    await page.waitForFunction(() => document.getElementById('FilterProfileFilename').value);
    await press(page, 'LoadProfile');
    assert.deepEqual(await rejectRanges(page), ['127.0.0.2 - 127.0.0.2']);

    // Choosing a range puts its bounds into the From and To fields.
    await page.locator('#IPRejectList').selectOption({ index: 0 });
    await page.waitForFunction(() => document.getElementById('RejectTo').value === '127.0.0.2');
    await page.locator('#EnableIPFiltering').check();
    await screenshot(page, 'filter-page-desktop');
    await press(page, 'Okay');
    assert.equal(new URL(page.url()).pathname, '/');

    assert.equal(await relayedFrom('127.0.0.2', fixture.localPort), false, '127.0.0.2 was relayed');
    assert.ok(await relayedFrom('127.0.0.3', fixture.localPort), '127.0.0.3 was refused');
  });

  test('Enter in a field does what Okay does', async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, fixture.program.url, fixture.localPort);
    const filterPage = `${fixture.program.url}/PFOIPFilters/?PFOID=${id}`;
    await page.goto(filterPage);
    const enabled = await page.locator('#EnableIPFiltering').isChecked();
    await page.locator('#EnableIPFiltering').setChecked(!enabled);
    await page.locator('#Hostname').fill('typed before Enter');
    await Promise.all([page.waitForNavigation(), page.locator('#Hostname').press('Enter')]);
    assert.equal(new URL(page.url()).pathname, '/');
    await page.goto(filterPage);
    assert.equal(await page.locator('#EnableIPFiltering').isChecked(), !enabled);
    await page.context().close();
  });

  test('a profile of a thousand ranges, a form larger than a plain post, is saved by Okay',
       async () => {
    const ranges = Array.from({ length: 1000 },
                              (_, n) => `10.1.${n >> 8}.${n & 255} - 10.2.${n >> 8}.${n & 255}`);
    const lines = ['', '# Quillmark Filter Profile (QMFP) revision 2 #',
                   ...ranges.map((range) => `- ${range}`), ''];
    writeFileSync(join(fixture.program.folder, 'thousand.QMFP'),
                  Buffer.concat([Buffer.from([0xff, 0xfe]),
                                 Buffer.from(lines.join('\r\n'), 'utf16le')]));
    const page = await loggedInPage(browser);
    const id = await pfoId(page, fixture.program.url, fixture.localPort);
    const filterPage = `${fixture.program.url}/PFOIPFilters/?PFOID=${id}`;
    await page.goto(filterPage);
    await press(page, 'LoadFilterProfile');
    await page.locator('#FilterProfileFilename').fill('thousand.QMFP');
    await press(page, 'LoadProfile');
    assert.equal((await rejectRanges(page)).length, 1000);
    let bodySize = 0;
    page.on('request', (request) => {
      if (request.method() === 'POST') bodySize = request.postDataBuffer().length;
    });
    await press(page, 'Okay');
    assert.ok(bodySize > 65535, `the form held only ${bodySize} bytes`);
    assert.equal(new URL(page.url()).pathname, '/');
    await page.goto(filterPage);
    const saved = await rejectRanges(page);
    assert.equal(saved.length, 1000);
    assert.equal(saved[999], '10.1.3.231 - 10.2.3.231');
    await page.context().close();
  });

  test('a bound that is no address is refused with a message and opens nothing', async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, fixture.program.url, fixture.localPort);
    await page.goto(`${fixture.program.url}/PFOIPFilters/?PFOID=${id}`);
    await page.locator('#AcceptFrom').fill('10.0.0.1 x');
    await page.locator('#AcceptTo').fill('10.0.0.5');
    await press(page, 'AcceptAdd');
    await page.locator('#FilterStatusLine', {
      hasText: 'The following IP address range bound is not a valid IP address: 10.0.0.1 x',
    }).waitFor();
    assert.deepEqual(await page.locator('#IPAcceptList option').allInnerTexts(), []);
    await screenshot(page, 'filter-page-bound-refused');
    await page.context().close();
  });

  test('fits a phone', async () => {
    const page = await loggedInPage(browser, PHONE);
    const id = await pfoId(page, fixture.program.url, fixture.localPort);
    await page.goto(`${fixture.program.url}/PFOIPFilters/?PFOID=${id}`);
    await press(page, 'LoadFilterProfile');
    await screenshot(page, 'filter-page-phone');
    const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the phone`);
  });
});

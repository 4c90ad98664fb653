import zlib,struct,math,sys
# The sample faces of the README (docs/sample): a front picture, the same with the eyes
# closed, with the mouth open, and with four feelings (happy, angry, sad, surprised: eyebrows,
# eyes and mouth drawn again), and the same character standing, head and body (figure.png, 256 x
# 512), for the renders of an avatar that moves with its wearer.
# Usage: python3 tools/make-sample-faces.py, in docs/sample.
W=H=256; S=3  # supersampling
def png(path,px,W=W,H=H):
    raw=b''.join(b'\0'+bytes(px[y*W*4:(y+1)*W*4]) for y in range(H))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',W,H,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
def segment(x,y,x0,y0,x1,y1):
    # the distance from (x, y) to the segment from (x0, y0) to (x1, y1)
    vx,vy=x1-x0,y1-y0
    t=max(0,min(1,((x-x0)*vx+(y-y0)*vy)/(vx*vx+vy*vy)))
    return math.hypot(x-x0-t*vx,y-y0-t*vy)
BROW=(70,46,96)
# each feeling's eyebrows: (outer end's height, inner end's height) over each eye, or an arch
BROWS={'happy':('arch',112,3),'angry':(106,119),'sad':(116,105),'surprised':('arch',104,5)}
def feeling_face(x,y,c,feeling):
    # the feeling's eyebrows, eyes and mouth over the face's skin, hair and cheeks
    for ex,side in ((96,-1),(160,1)):
        brow=BROWS[feeling]
        if brow[0]=='arch':
            t=(x-ex)/15
            if abs(t)<=1 and abs(y-(brow[1]+brow[2]*t*t))<=2.4: c=BROW
        elif segment(x,y,ex+15*side,brow[0],ex-14*side,brow[1])<=2.6: c=BROW
        if feeling=='happy':
            # eyes closed in a smile: arches
            t=(x-ex)/14
            if abs(t)<=1 and abs(y-(132+9*t*t))<=2.4: c=(60,40,60)
        elif feeling=='surprised':
            # wide open: the whites round a small pupil
            if ((x-ex)/13)**2+((y-136)/18)**2<=1: c=(60,40,90)
            if ((x-ex)/10.5)**2+((y-136)/15.5)**2<=1: c=(255,255,255)
            if ((x-ex)/5.5)**2+((y-137)/7)**2<=1: c=(60,40,90)
            if ((x-ex+2)/2)**2+((y-134)/2.5)**2<=1: c=(255,255,255)
        else:
            # open, the upper lid drawn along the brow's slope (angry) or lowered (sad)
            lid=(124-(x-ex)*side*0.35) if feeling=='angry' else 126
            if ((x-ex)/11)**2+((y-136)/16)**2<=1 and y>=lid: c=(60,40,90)
            if abs(y-lid)<=1.3 and ((x-ex)/12)**2+((y-136)/17)**2<=1: c=(60,40,60)
            if ((x-ex+3)/4)**2+((y-133)/4)**2<=1 and y>=lid+2: c=(255,255,255)
    if feeling=='sad':
        # a tear under the left eye as the viewer sees it
        if ((x-90)/4)**2+((y-166)/5)**2<=1 or (abs(x-90)<=4-(166-y)*0.5 and 158<=y<=166): c=(150,200,240)
    if feeling=='happy':
        # an open smile: a half disc, the tongue at its bottom
        if y>=176 and ((x-128)/20)**2+((y-176)/15)**2<=1: c=(170,50,70)
        if y>=176 and ((x-128)/11)**2+((y-190)/5)**2<=1 and ((x-128)/20)**2+((y-176)/15)**2<=1: c=(235,120,130)
    elif feeling=='surprised':
        if ((x-128)/8)**2+((y-186)/10)**2<=1: c=(170,50,70)
    else:
        # a frown; the angry one straight and set, the sad one drooping at the ends
        t=(x-128)/13
        bend=2 if feeling=='angry' else 6
        if abs(t)<=1 and abs(y-(184+bend*t*t))<=1.7: c=(150,60,70)
    return c
def shade(x,y,eyes_closed,mouth_open,feeling=None):
    # layers from back to front; returns rgba
    c=None
    dx,dy=x-128,y-132
    if (dx/92)**2+(dy/100)**2<=1: c=(250,222,196)
    # hair: top cap
    if (dx/98)**2+((y-110)/92)**2<=1 and y<92+0.25*abs(dx): c=(84,58,120)
    if c is None: return None
    for ex in (96,160) if not feeling else ():
        if eyes_closed:
            # arc: a thick curve
            t=(x-ex)/16
            if abs(t)<=1 and abs(y-(140+6*t*t))<=2.2: c=(60,40,60)
        else:
            if ((x-ex)/11)**2+((y-136)/16)**2<=1: c=(60,40,90)
            if ((x-ex+3)/4)**2+((y-130)/5)**2<=1: c=(255,255,255)
    # cheeks
    for cx in (80,176):
        if ((x-cx)/12)**2+((y-164)/6)**2<=1: c=(246,190,180)
    if feeling:
        return feeling_face(x,y,c,feeling)
    if mouth_open:
        if ((x-128)/15)**2+((y-182)/12)**2<=1: c=(170,50,70)
        if ((x-128)/9)**2+((y-188)/5)**2<=1: c=(235,120,130)
    else:
        t=(x-128)/12
        if abs(t)<=1 and abs(y-(182-4*t*t))<=1.6: c=(150,60,70)
    return c
def picture(eyes_closed,mouth_open,feeling=None):
    px=bytearray(W*H*4)
    for y in range(H):
        for x in range(W):
            acc=[0,0,0]; a=0
            for sy in range(S):
                for sx in range(S):
                    c=shade(x+(sx+0.5)/S,y+(sy+0.5)/S,eyes_closed,mouth_open,feeling)
                    if c: a+=1; acc=[acc[k]+c[k] for k in range(3)]
            i=(y*W+x)*4
            if a: px[i:i+4]=bytes([round(acc[0]/a),round(acc[1]/a),round(acc[2]/a),round(255*a/(S*S))])
    return px
png('front.png',picture(False,False))
png('eyes-closed.png',picture(True,False))
png('mouth-open.png',picture(False,True))
for feeling in ('happy','angry','sad','surprised'):
    png(feeling+'.png',picture(False,False,feeling))
SHIRT,SKIN,TROUSERS,SHOES=(70,150,160),(250,222,196),(50,60,100),(40,36,48)
def body(x,y):
    # the figure below its head, 256 x 512: neck, shirt and arms, trousers, shoes
    c=None
    if abs(x-128)<=12 and 120<=y<=152: c=SKIN
    half=40-8*(y-150)/150
    if 146<=y<=300 and abs(x-128)<=half and (y>=158 or ((abs(x-128)-half+12)/12)**2+((y-158)/12)**2<=1 or abs(x-128)<=half-12): c=SHIRT
    if 144<=y<=152 and abs(x-128)<=12 and ((x-128)/12)**2+((y-144)/8)**2<=1: c=SKIN
    for side in (-1,1):
        d=segment(x,y,128+side*36,164,128+side*50,282)
        if d<=10: c=SHIRT if y<=214 else SKIN
        if math.hypot(x-128-side*51,y-288)<=10: c=SKIN
        if 296<=y<=482 and 5<=side*(x-128)<=30-4*(y-296)/186: c=TROUSERS
        if 482<=y<=500 and 3<=side*(x-128)<=34: c=SHOES
    if 292<=y<=312 and abs(x-128)<=32: c=TROUSERS
    return c
def figure():
    # the face at half its size on top, its eyes at row 84
    w,h=256,512
    px=bytearray(w*h*4)
    for y in range(h):
        for x in range(w):
            acc=[0,0,0]; a=0
            for sy in range(S):
                for sx in range(S):
                    fx,fy=x+(sx+0.5)/S,y+(sy+0.5)/S
                    c=shade((fx-64)*2,(fy-16)*2,False,False) or body(fx,fy)
                    if c: a+=1; acc=[acc[k]+c[k] for k in range(3)]
            i=(y*w+x)*4
            if a: px[i:i+4]=bytes([round(acc[0]/a),round(acc[1]/a),round(acc[2]/a),round(255*a/(S*S))])
    return px
png('figure.png',figure(),256,512)

import zlib,struct,math,sys
# The sample faces of the README (docs/sample): a front picture, the same with the eyes
# closed, and with the mouth open. Usage: python3 tools/make-sample-faces.py, in docs/sample.
W=H=256; S=3  # supersampling
def png(path,px):
    raw=b''.join(b'\0'+bytes(px[y*W*4:(y+1)*W*4]) for y in range(H))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',W,H,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
def shade(x,y,eyes_closed,mouth_open):
    # layers from back to front; returns rgba
    c=None
    dx,dy=x-128,y-132
    if (dx/92)**2+(dy/100)**2<=1: c=(250,222,196)
    # hair: top cap
    if (dx/98)**2+((y-110)/92)**2<=1 and y<92+0.25*abs(dx): c=(84,58,120)
    if c is None: return None
    for ex in (96,160):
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
    if mouth_open:
        if ((x-128)/15)**2+((y-182)/12)**2<=1: c=(170,50,70)
        if ((x-128)/9)**2+((y-188)/5)**2<=1: c=(235,120,130)
    else:
        t=(x-128)/12
        if abs(t)<=1 and abs(y-(182-4*t*t))<=1.6: c=(150,60,70)
    return c
def picture(eyes_closed,mouth_open):
    px=bytearray(W*H*4)
    for y in range(H):
        for x in range(W):
            acc=[0,0,0]; a=0
            for sy in range(S):
                for sx in range(S):
                    c=shade(x+(sx+0.5)/S,y+(sy+0.5)/S,eyes_closed,mouth_open)
                    if c: a+=1; acc=[acc[k]+c[k] for k in range(3)]
            i=(y*W+x)*4
            if a: px[i:i+4]=bytes([round(acc[0]/a),round(acc[1]/a),round(acc[2]/a),round(255*a/(S*S))])
    return px
png('front.png',picture(False,False))
png('eyes-closed.png',picture(True,False))
png('mouth-open.png',picture(False,True))
